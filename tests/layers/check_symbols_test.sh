#!/usr/bin/env bash
# The link-time rule's checker on a few small objects: a machine object that calls a host's
# function through a declaration of its own, and one that calls the language, are named;
# a host that calls the machine is not; the image, the loader and the interpreter are held to
# the layers above them and to each other in the same way. A static initialiser that registers work with
# another object is named; one that only builds its own variable is not.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/src/{machine,image,loader,interp,host}
compile() { c++ -std=c++20 -O2 -c -x c++ -o "$work/src/$1" - ; }  # as the build optimises
echo 'void ShowOnHost(int) {} void MachineWork(); void HostWork() { MachineWork(); }' | compile host/host.cpp.o
echo 'int LanguageTable[4]; void LanguageWork() {}' | compile interp/lang.cpp.o
echo 'void MachineWork() {}' | compile machine/fine.cpp.o
echo 'void MachineWork(); int ImageByte[4]; void ImageWork() { MachineWork(); }' | compile image/image.cpp.o
echo 'extern int ImageByte[4]; void LoaderWork() { ImageByte[1] = 1; }' | compile loader/loader.cpp.o
echo 'extern int ImageByte[4]; int Run() { return ImageByte[1]; }' | compile interp/run.cpp.o
echo 'void AtEnd(void (*)()) {}' | compile machine/hooks.cpp.o
echo '#include <string>
std::string Name = std::string(40, 0x41); int Length = int(Name.size());' | compile interp/own.cpp.o
bash "$check" "$work"/src/*/*.o > /dev/null || { echo "FAILED: objects that keep the rule were refused"; exit 1; }

echo 'void ShowOnHost(int); void Sneak() { ShowOnHost(1); }' | compile machine/sneak.cpp.o
echo 'extern int LanguageTable[4]; int Peek() { return LanguageTable[1]; }' | compile machine/peek.cpp.o
echo 'void AtEnd(void (*)()); void Flush() {} const bool kHooked = (AtEnd(Flush), true);' | compile interp/early.cpp.o
echo 'void LanguageWork(); void Ask() { LanguageWork(); }' | compile image/ask.cpp.o
echo 'void LanguageWork(); void Load() { LanguageWork(); }' | compile loader/reach.cpp.o
echo 'void LoaderWork(); void Reload() { LoaderWork(); }' | compile interp/reload.cpp.o
if out=$(bash "$check" "$work"/src/*/*.o 2>&1); then
  echo "FAILED: the breaks were not refused"
  exit 1
fi
status=0
for want in "machine/sneak.cpp.o uses ShowOnHost(int) from the host layer" \
            "machine/peek.cpp.o uses LanguageTable from the language layer" \
            "interp/early.cpp.o's static initialiser uses AtEnd(void (*)())" \
            "image/ask.cpp.o uses LanguageWork() from the language layer" \
            "loader/reach.cpp.o uses LanguageWork() from the language layer" \
            "interp/reload.cpp.o uses LoaderWork() from the loader layer"; do
  grep -qF "check-symbols: $want" <<< "$out" || { echo "FAILED: not named: $want"; echo "$out"; status=1; }
done
[ $status -eq 0 ] && echo "ok: every break named"
exit $status
