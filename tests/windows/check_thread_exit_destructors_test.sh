#!/bin/sh
# Runs check_thread_exit_destructors.sh on small objects built here: a
# thread-local vector fails it, a thread-local number and pointer pass.
# Exit 77 (skipped) without the mingw-w64 compiler.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/check_thread_exit_destructors.sh"
cxx=${CXX_MINGW:-x86_64-w64-mingw32-g++-posix}
command -v "$cxx" >/dev/null 2>&1 || { echo "no $cxx: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/plain" "$work/object"
cat >"$work/plain/plain.cpp" <<'SRC'
long Count() { thread_local long n = 0; return ++n; }
char* Buffer() { thread_local char* b = nullptr; if (!b) b = new char[8]; return b; }
SRC
cat >"$work/object/object.cpp" <<'SRC'
#include <vector>
char* Buffer() { thread_local std::vector<char> b; b.resize(8); return b.data(); }
SRC
for case in plain object; do
  "$cxx" -std=c++20 -O2 -c "$work/$case/$case.cpp" -o "$work/$case/$case.cpp.obj" ||
    { echo "FAIL: cannot build $case"; exit 1; }
done
failures=0
expect() {  # STATUS WHAT ARGUMENTS...
  want=$1 what=$2
  shift 2
  sh "$check" "$@" >"$work/out" 2>&1
  got=$?
  if [ "$got" -eq "$want" ]; then
    echo "ok: $what -> $got"
  else
    echo "FAIL: $what -> $got, not $want"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}
expect 0 "a thread-local number and pointer" "$work/plain"
expect 1 "a thread-local vector" "$work/object"
expect 1 "both folders" "$work/plain" "$work/object"
grep -q "object.cpp.obj" "$work/out" || { echo "FAIL: the failure does not name the object"; failures=$((failures + 1)); }
expect 2 "no folder"
[ "$failures" -eq 0 ] || exit 1
echo "all cases hold"
