// Byte files: ten slots of one-byte records, each with one position for reads and writes.
//
// Every write goes straight to the operating system (pwrite at the slot's position), so no
// byte can be lost however the process ends, a full disk is reported by the write that
// meets it, and two slots open on the same file see each other's bytes at once.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interp/machine_state.h"
#include "machine/process.h"
#include "interp/services.h"
#include "machine/cp866.h"

namespace {

FileSlot& Slot(Value slot) {
  if (slot < 1 || slot > kFileSlots)
    RunTimeError(RunError::FileNotOpen, "slot " + std::to_string(slot) + " does not exist: slots are 1 to " +
                          std::to_string(kFileSlots));
  return Files[slot];
}

FileSlot& OpenSlot(Value slot, const char* action) {
  FileSlot& f = Slot(slot);
  if (f.Fd < 0) RunTimeError(RunError::FileNotOpen, std::string(action) + " slot " + std::to_string(slot) + ", which is not open");
  return f;
}

// The name as the file system takes it: DOS separators become '/', CP866 becomes UTF-8.
std::string SystemName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '\\') c = '/';
  return Cp866ToUtf8(s);
}

// DOS names ignore case: when the name as given does not exist, a file in its directory
// whose name differs only in the case of ASCII letters is taken instead (the first found).
std::string ExistingSpelling(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = path.substr(prefix.size());
  DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
  if (!dir) return path;
  std::string found = path;
  while (dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      found = prefix + e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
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
    case ENOENT:
      return creating || DirectoryMissing(path) ? RunError::PathNotFound : RunError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return RunError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return RunError::TooManyOpenFiles;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and any other refusal
      return RunError::AccessDenied;
  }
}

std::string Quoted(const FileSlot& f) {
  std::string q = SystemName(f.Name);  // built by appending: GCC 12 misreads "x" + s as overlapping
  q.insert(q.begin(), '"');
  q += '"';
  return q;
}

void CloseFd(FileSlot& f) {
  int fd = f.Fd;
  f.Fd = -1;
  // A file system that reports a lost write only at close (NFS) still gets it reported.
  if (close(fd) != 0 && errno != EINTR) RunTimeError(RunError::WriteFailed, "closing " + Quoted(f) + ": " + std::strerror(errno));
}

}  // namespace

void FileOpenOrPosition(Value nameOrPosition, Value slot, Value mode) {
  if (uint8_t(mode) > 1) {
    FileSlot& f = OpenSlot(slot, "positioning");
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
  std::string path = ExistingSpelling(SystemName(f.Name));
  bool creating = mode == 1;
  const char* action = creating ? "creating " : "opening ";
  struct stat st {};
  // Checked before creating, which would empty the file.
  if (creating && stat(path.c_str(), &st) == 0 && ReadOnlyMode(st.st_mode))
    RunTimeError(RunError::AccessDenied, action + Quoted(f) + ": the file is read-only");
  int fd;
  do {
    fd = creating ? open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                  : open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    RunTimeError(OpenError(err, path, creating), action + Quoted(f) + ": " + std::strerror(err));
  }
  if (!creating && fstat(fd, &st) == 0 && ReadOnlyMode(st.st_mode)) {
    close(fd);
    RunTimeError(RunError::AccessDenied, action + Quoted(f) + ": the file is read-only");
  }
  f.Fd = fd;
}

void FileWriteByte(Value slot, Value value) {
  FileSlot& f = OpenSlot(slot, "writing to");
  // DOS takes a negative position as a huge unsigned one, where nothing can be written.
  if (f.Pos < 0) RunTimeError(RunError::WriteFailed, "writing to " + Quoted(f) + " at the negative position " + std::to_string(f.Pos));
  uint8_t byte = uint8_t(value);
  ssize_t n;
  do n = pwrite(f.Fd, &byte, 1, f.Pos);
  while (n < 0 && errno == EINTR);
  if (n != 1) RunTimeError(RunError::WriteFailed, "writing to " + Quoted(f) + ": " + std::strerror(n < 0 ? errno : ENOSPC));
  ++f.Pos;
}

void FileReadByte(Value slot, Value byteCell, Value flagCell) {
  FileSlot& f = OpenSlot(slot, "reading from");
  uint8_t byte = 0;
  ssize_t n = 0;
  if (f.Pos >= 0) {
    do n = pread(f.Fd, &byte, 1, f.Pos);
    while (n < 0 && errno == EINTR);
  }
  if (n < 0) RunTimeError(RunError::ReadFailed, "reading from " + Quoted(f) + ": " + std::strerror(errno));
  if (n == 0)
    RunTimeError(RunError::ReadFailed, "reading from " + Quoted(f) + " at position " + std::to_string(f.Pos) + ", at or past its end");
  ++f.Pos;
  WriteCell(byteCell, byte);
  struct stat st {};
  bool more = fstat(f.Fd, &st) == 0 && f.Pos < st.st_size;
  WriteCell(flagCell, more ? 1 : 0);
}

void FileClose(Value slot) { CloseFd(OpenSlot(slot, "closing")); }

void ResetByteFiles() {
  for (FileSlot& f : Files) {
    if (f.Fd >= 0) close(f.Fd);
    f = FileSlot{};
  }
}
