#!/bin/sh
# Runs check_static_exe.sh against small mingw-w64 programs built here: each
# case must pass or fail, and a failure must name its reason.
# Exit 77 (skipped) without the mingw-w64 compiler.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/check_static_exe.sh"
cxx=${CXX_MINGW:-x86_64-w64-mingw32-g++-posix}
command -v "$cxx" >/dev/null 2>&1 || { echo "no $cxx: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/hello.cpp" <<'SRC'
#include <iostream>
#include <string>
int main(int argc, char**) { std::cout << std::string(static_cast<std::size_t>(argc), 'x') << "\n"; }
SRC
cat >"$work/big.cpp" <<'SRC'
volatile char big[5 * 1024 * 1024] = {1};
int main() { return big[0]; }
SRC
build() {  # OUT SOURCE FLAGS...
  out=$1 src=$2
  shift 2
  "$cxx" -O2 "$work/$src" -o "$work/$out" "$@" || { echo "FAIL: cannot build $out"; exit 1; }
}
build static.exe hello.cpp -static -s
build dynamic.exe hello.cpp -s
build unstripped.exe hello.cpp -static -g
build big.exe big.cpp -static -s
printf 'not a program\n' >"$work/text.exe"

failures=0
expect() {  # WANT_STATUS REASON EXE [MAX]
  want=$1 reason=$2
  shift 2
  out=$("$check" "$@" 2>&1)
  got=$?
  if [ "$got" -ne "$want" ] || ! printf '%s\n' "$out" | grep -q -- "$reason"; then
    echo "FAIL: check_static_exe.sh $* gave $got (wanted $want, \"$reason\"): $out"
    failures=$((failures + 1))
  else
    echo "ok: $(basename "$1") -> $got ($reason)"
  fi
}
expect 0 "imports only KERNEL32.dll" "$work/static.exe"
expect 1 "imports libstdc++-6.dll, which is not part of Windows" "$work/dynamic.exe"
expect 1 "not stripped" "$work/unstripped.exe"
expect 1 "over the bound of 4194304" "$work/big.exe"
expect 0 "imports only" "$work/big.exe" $((6 * 1024 * 1024))
expect 1 "over the bound of 1000" "$work/static.exe" 1000
expect 1 "not readable as a Windows executable" "$work/text.exe"
expect 2 "usage" "$work/missing.exe"
[ "$failures" -eq 0 ] || exit 1
echo "all cases hold"
