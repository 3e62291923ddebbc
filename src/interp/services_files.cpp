// Byte files: ten slots of one-byte records, each with one position for reads and writes.
//
// Each open slot holds one block of its file, so that a program reading or writing a byte at
// a time costs a system call a block, not a byte. What a block holds for its file goes to it
// whenever the program could stop or be watched: at close, at the end of the process however
// it ends, before the process waits (a key, a line, a delay, a sleep) and at least every 50 ms
// of running time. Slots open on one file (the same device and inode) keep in step: before a
// statement works through one, what the others hold goes to the file, and a block written out
// drops what the others had read. A block that cannot be written out is run-time error 101:
// at once in a statement of its own slot, else at that slot's next statement, or at the end of
// the process with a message on stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "interp/byte_files.h"
#include "interp/data_cells.h"
#include "interp/services.h"
#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/dos_names.h"
#include "machine/messages.h"
#include "machine/process.h"

FileSlot Files[kFileSlots + 1];

namespace {

constexpr int64_t kWriteOutIntervalNs = 50'000'000;
int64_t lastWriteOut = 0;  // the machine time the files were last written out with the events

std::string Quoted(const FileSlot& f);

FileSlot& Slot(Value slot) {
  if (slot < 1 || slot > kFileSlots)
    RunTimeError(RunError::FileNotOpen,
                 Format(_("slot %d does not exist: slots are 1 to %d"), int(slot), int(kFileSlots)));
  FileSlot& f = Files[slot];
  if (int lost = f.LostError) {
    f.LostError = 0;  // told here, not again at the end
    RunTimeError(RunError::WriteFailed,
                 Format(_("writing to %s before this statement: %s"), Quoted(f).c_str(), std::strerror(lost)));
  }
  return f;
}

// notOpen: the message for a slot that is not open, the slot's number as %d.
FileSlot& OpenSlot(Value slot, const char* notOpen) {
  FileSlot& f = Slot(slot);
  if (f.Fd < 0) RunTimeError(RunError::FileNotOpen, Format(_(notOpen), int(slot)));
  return f;
}

bool DirectoryMissing(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// The run-time error DOS gives for a failed open or create.
RunError OpenError(int err, const std::string& path, bool creating) {
  switch (err) {
    case ENOENT: return creating || DirectoryMissing(path) ? RunError::PathNotFound : RunError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return RunError::PathNotFound;
    case EMFILE:
    case ENFILE: return RunError::TooManyOpenFiles;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and any other refusal
      return RunError::AccessDenied;
  }
}

std::string WritingTo(const FileSlot& f, int error) {
  return Format(_("writing to %s: %s"), Quoted(f).c_str(), std::strerror(error));
}

const char* ReadOnly() { return _("the file is read-only"); }

std::string Quoted(const FileSlot& f) {
  std::string q = SystemName(f.Name);  // built by appending: GCC 12 misreads "x" + s as overlapping
  q.insert(q.begin(), '"');
  q += '"';
  return q;
}

bool SameFile(const FileSlot& f, const FileSlot& g) {
  return &f != &g && g.Fd >= 0 && g.Dev == f.Dev && g.Ino == f.Ino;
}

// A shared slot reads the whole way (ReadEnd 0), so that the others catch up first.
void MarkShared() {
  for (int i = 1; i <= kFileSlots; ++i) {
    Files[i].Shared = false;
    for (int j = 1; j <= kFileSlots; ++j)
      if (Files[i].Fd >= 0 && SameFile(Files[i], Files[j])) Files[i].Shared = true;
    if (Files[i].Shared) Files[i].ReadEnd = 0;
  }
}

bool Dirty(const FileSlot& f) { return f.DirtyFrom < f.DirtyTo; }
void Clean(FileSlot& f) {
  f.DirtyFrom = kFileBlock;
  f.DirtyTo = 0;
}

// The bytes of the block that the file has not got, to the file: 0, or the errno of the
// failure (the block is dropped then, as the file no longer matches it). The other slots on
// the file drop what they had read of it.
int WriteOut(FileSlot& f) {
  if (!Dirty(f)) return 0;
  const uint8_t* bytes = f.Block + f.DirtyFrom;
  size_t left = size_t(f.DirtyTo - f.DirtyFrom);
  int64_t at = f.BlockAt + f.DirtyFrom;
  Clean(f);
  while (left > 0) {
    ssize_t n = pwrite(f.Fd, bytes, left, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.BlockLen = f.ReadEnd = 0;
      return n < 0 ? errno : ENOSPC;
    }
    bytes += n;
    left -= size_t(n);
    at += n;
  }
  if (f.Shared)
    for (FileSlot& g : Files)
      if (SameFile(f, g)) {
        g.BlockLen = 0;
        if (g.Size < at) g.Size = at;
      }
  return 0;
}

// A write-out outside the slot's own statements: its next statement, or the end, tells.
void KeepLost(FileSlot& f, int error) {
  if (error && !f.LostError) f.LostError = error;
}

// A write-out in a statement of the slot's own: a failure is run-time error 101 now.
void WriteOutOrFail(FileSlot& f) {
  if (int error = WriteOut(f)) RunTimeError(RunError::WriteFailed, WritingTo(f, error));
}

// Before a statement works through f: what the other slots hold for its file goes to it.
void CatchUp(const FileSlot& f) {
  for (FileSlot& g : Files)
    if (SameFile(f, g) && Dirty(g)) KeepLost(g, WriteOut(g));
}

void WriteOutAll() {
  for (FileSlot& f : Files)
    if (f.Fd >= 0) KeepLost(f, WriteOut(f));
}

void WriteOutNowAndThen() {
  int64_t now = MachineNs();
  if (now >= lastWriteOut && now - lastWriteOut < kWriteOutIntervalNs) return;  // (a clock replaced by tests goes back)
  lastWriteOut = now;
  WriteOutAll();
}

// Nothing follows the end: a lost write is told on stderr, and a run that would have ended
// with 0 ends with 101.
void WriteOutAtEnd() {
  for (FileSlot& f : Files) {
    if (f.Fd < 0) continue;
    KeepLost(f, WriteOut(f));
    if (f.LostError)
      OutputFileFailed(RunTimeErrorText(RunError::WriteFailed) + " (" + WritingTo(f, f.LostError) + ")",
                       int(RunError::WriteFailed));
  }
}

void CloseFd(FileSlot& f) {
  int lost = WriteOut(f);
  int fd = f.Fd;
  f.Fd = -1;
  f.ReadEnd = 0;
  MarkShared();
  // A file system that reports a lost write only at close (NFS) still gets it reported.
  int closeError = close(fd) == 0 || errno == EINTR ? 0 : errno;
  if (lost) RunTimeError(RunError::WriteFailed, WritingTo(f, lost));
  if (closeError)
    RunTimeError(RunError::WriteFailed, Format(_("closing %s: %s"), Quoted(f).c_str(), std::strerror(closeError)));
}

// The block afresh from the position on, what it held for the file written out first; a
// position at or past the end is run-time error 100.
void Fill(FileSlot& f) {
  WriteOutOrFail(f);
  ssize_t n = 0;
  if (f.Pos >= 0) {
    do n = pread(f.Fd, f.Block, kFileBlock, f.Pos);
    while (n < 0 && errno == EINTR);
  }
  f.BlockLen = f.ReadEnd = 0;
  if (n < 0)
    RunTimeError(RunError::ReadFailed, Format(_("reading from %s: %s"), Quoted(f).c_str(), std::strerror(errno)));
  if (n == 0)
    RunTimeError(RunError::ReadFailed, Format(_("reading from %s at position %lld, at or past its end"),
                                              Quoted(f).c_str(), (long long)f.Pos));
  f.BlockAt = f.Pos;  // never negative
  f.BlockLen = int(n);
  if (n < kFileBlock)
    f.Size = f.Pos + n;  // the read met the end
  else if (f.Size < f.Pos + n)
    f.Size = f.Pos + n;
}

// The position is at or past the end as far as the slot knows: the system is asked, in case
// the file has grown from outside.
[[gnu::noinline]] bool MoreFollowAfterAll(FileSlot& f) {
  struct stat st {};
  if (fstat(f.Fd, &st) == 0 && st.st_size > f.Size) f.Size = st.st_size;
  return f.Pos < f.Size;
}

[[gnu::noinline]] void WriteByteTheWholeWay(Value slot, Value value) {
  FileSlot& f = OpenSlot(slot, N_("writing to slot %d, which is not open"));
  if (f.Shared) CatchUp(f);
  // DOS takes a negative position as a huge unsigned one, where nothing can be written.
  if (f.Pos < 0)
    RunTimeError(RunError::WriteFailed,
                 Format(_("writing to %s at the negative position %lld"), Quoted(f).c_str(), (long long)f.Pos));
  int64_t at = f.Pos - f.BlockAt;
  if (at < 0 || at > f.BlockLen || at == kFileBlock) {  // the block starts afresh here
    WriteOutOrFail(f);
    f.BlockAt = f.Pos;
    f.BlockLen = f.ReadEnd = 0;
    at = 0;
  }
  TakeByte(f, int(at), value);
}

[[gnu::noinline]] void ReadByteTheWholeWay(Value slot, Value byteCell, Value flagCell) {
  FileSlot& f = OpenSlot(slot, N_("reading from slot %d, which is not open"));
  if (f.Shared) CatchUp(f);
  int64_t at = f.Pos - f.BlockAt;
  if (at < 0 || at >= f.BlockLen) {
    Fill(f);
    at = 0;
  }
  uint8_t byte = f.Block[at];
  bool more = ++f.Pos < f.Size || MoreFollowAfterAll(f);
  // The reads that follow may go straight to the block as far as it and the file reach.
  if (!f.Shared) f.ReadEnd = int(std::clamp<int64_t>(f.Size - f.BlockAt - 1, 0, f.BlockLen));
  WriteCell(byteCell, byte);
  WriteCell(flagCell, more ? 1 : 0);
}

}  // namespace

void FileOpenOrPosition(Value nameOrPosition, Value slot, Value mode) {
  if (uint8_t(mode) > 1) {
    FileSlot& f = OpenSlot(slot, N_("positioning slot %d, which is not open"));
    if (f.Shared) CatchUp(f);
    f.Pos = nameOrPosition;
    return;
  }
  FileSlot& f = Slot(slot);
  // Binding a new name closes the file the slot still has open, rather than leaking it.
  if (f.Fd >= 0) CloseFd(f);
  f.Bound = true;
  f.Name = CellText(nameOrPosition).substr(0, kFileNameMax);
  f.Pos = 0;
  if (mode != 0 && mode != 1) return;  // 256, 257 ...: bound and not open
  std::string path = DosFilePath(f.Name);
  bool creating = mode == 1;
  // %s: the file's name; then the reason.
  const char* action = creating ? _("creating %s: %s") : _("opening %s: %s");
  struct stat st {};
  if (creating && stat(path.c_str(), &st) == 0) {
    // Checked before creating, which would empty the file.
    if (ReadOnlyMode(st.st_mode)) RunTimeError(RunError::AccessDenied, Format(action, Quoted(f).c_str(), ReadOnly()));
    // Other slots on the file write out first, so that emptying it takes their bytes too.
    for (FileSlot& g : Files)
      if (g.Fd >= 0 && g.Dev == st.st_dev && g.Ino == st.st_ino) KeepLost(g, WriteOut(g));
  }
  int fd;
  do {
    fd = creating ? open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                  : open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    RunTimeError(OpenError(err, path, creating), Format(action, Quoted(f).c_str(), std::strerror(err)));
  }
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    RunTimeError(RunError::AccessDenied, Format(action, Quoted(f).c_str(), std::strerror(err)));
  }
  if (!creating && ReadOnlyMode(st.st_mode)) {
    close(fd);
    RunTimeError(RunError::AccessDenied, Format(action, Quoted(f).c_str(), ReadOnly()));
  }
  f.Fd = fd;
  f.Dev = st.st_dev;
  f.Ino = st.st_ino;
  f.Size = st.st_size;
  f.BlockAt = f.BlockLen = f.ReadEnd = 0;
  Clean(f);
  if (creating)  // what the others had read of the file is gone
    for (FileSlot& g : Files)
      if (SameFile(f, g)) {
        g.BlockLen = 0;
        g.Size = 0;
      }
  MarkShared();
}

void FileWriteByte(Value slot, Value value) {
  if (!WriteByteInBlock(slot, value)) WriteByteTheWholeWay(slot, value);
}

void FileReadByte(Value slot, Value byteCell, Value flagCell) {
  if (!ReadByteInBlock(slot, byteCell, flagCell)) ReadByteTheWholeWay(slot, byteCell, flagCell);
}

void FileClose(Value slot) { CloseFd(OpenSlot(slot, N_("closing slot %d, which is not open"))); }

void InstallByteFiles() {
  AtProcessEnd(WriteOutAtEnd);
  AtWaiting(WriteOutAll);
  AtServiceEvents(WriteOutNowAndThen);
}

void ResetByteFiles() {
  for (FileSlot& f : Files) {
    if (f.Fd >= 0) close(f.Fd);
    f = FileSlot{};
  }
  lastWriteOut = 0;
}
