#!/bin/sh
# check_thread_exit_destructors.sh FOLDER...
# Passes when no object file below the folders gives a thread_local object a
# destructor. The Windows toolchain's thread-locals are emulated, and their
# storage is freed before such a destructor runs at the end of each thread
# that used the object: a use after free that crashes a thread's end at
# random. A thread-local pointer, or a pthread key with its own
# destructor, keeps per-thread state safely.
set -u
nm=${NM:-x86_64-w64-mingw32-nm}
if [ "$#" -eq 0 ]; then
  echo "usage: check_thread_exit_destructors.sh FOLDER..." >&2
  exit 2
fi
command -v "$nm" >/dev/null 2>&1 || { echo "check_thread_exit_destructors: $nm not found" >&2; exit 2; }
objects=$(find "$@" -name '*.obj' -type f | sort)
[ -n "$objects" ] || { echo "check_thread_exit_destructors: no object files below $*" >&2; exit 2; }
found=0
for object in $objects; do
  if "$nm" -u "$object" 2>/dev/null | grep -q '__cxa_thread_atexit'; then
    echo "a thread_local object with a destructor: $object" >&2
    found=1
  fi
done
[ "$found" -eq 0 ] || exit 1
echo "check_thread_exit_destructors: $(printf '%s\n' "$objects" | wc -l) object files, no thread_local destructor"
