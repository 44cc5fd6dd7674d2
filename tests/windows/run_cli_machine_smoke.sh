#!/bin/sh
# Builds the CLI machine smoke program with mingw-w64 (static) and runs it
# under Wine with a Polish folder name on its command line.
#   tests/windows/run_cli_machine_smoke.sh [build folder]   (default: build/win32-smoke)
# WINEPREFIX is reused when set and present; otherwise a new one is made
# under the build folder (about 6 s).
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$repo/build/win32-smoke}
mkdir -p "$out"
cxx=${CXX_MINGW:-x86_64-w64-mingw32-g++-posix}

"$cxx" -std=c++20 -O1 -Wall -Wextra -Werror -static \
  -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I "$repo/src" \
  "$repo/tests/windows/cli_machine_smoke.cpp" "$repo/src/cli/cli_machine_win32.cpp" \
  "$repo"/src/platform/win32/*.cpp "$repo/src/platform/machine.cpp" \
  "$repo/src/common/case_fold.cpp" "$repo/src/common/text.cpp" "$repo/src/common/user_interface.cpp" \
  -ladvapi32 -lshell32 -lole32 -luuid -liphlpapi -lnetapi32 -luser32 \
  -o "$out/cli_machine_smoke.exe"

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
fi
cd "$out"
exec wine ./cli_machine_smoke.exe --install-dir 'D:\Programy\Zażółć gęślą' --email 'a b@c'
