#!/bin/sh
# Builds the Win32 machine smoke program with mingw-w64 (static) and runs it
# under Wine in a throw-away prefix.
#   tests/windows/run_win32_smoke.sh [build folder]   (default: build/win32-smoke)
# WINEPREFIX is reused when set and present; otherwise a new one is made
# under the build folder (about 6 s).
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$repo/build/win32-smoke}
mkdir -p "$out"
cxx=${CXX_MINGW:-x86_64-w64-mingw32-g++-posix}

"$cxx" -std=c++20 -O1 -Wall -Wextra -Werror -municode -static \
  -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I "$repo/src" \
  "$repo/tests/windows/win32_machine_smoke.cpp" \
  "$repo"/src/platform/win32/*.cpp "$repo/src/platform/machine.cpp" \
  "$repo/src/common/case_fold.cpp" "$repo/src/common/text.cpp" "$repo/src/common/user_interface.cpp" \
  -ladvapi32 -lshell32 -lole32 -luuid -liphlpapi -lnetapi32 -luser32 \
  -o "$out/win32_machine_smoke.exe"

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  # Windows can be created with no display.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
fi
cd "$out"
exec wine ./win32_machine_smoke.exe
