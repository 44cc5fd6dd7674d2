#!/bin/sh
# Builds a small Windows program through vq_windows_resources()
# (resources/windows/windows_resources.cmake) with the project's mingw-w64
# toolchain, checks it with check_exe_resources.sh, then spoils its manifest
# and checks that each spoiling is caught. Exit 77 (skipped) without mingw-w64.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
check="$here/check_exe_resources.sh"
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || { echo "no mingw-w64: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
ln -s "$repo/src/common" "$work/src/common"
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(resprobe VERSION 3.7 LANGUAGES C CXX)
add_executable(resprobe main.cpp)
target_link_options(resprobe PRIVATE -static -s)
include($repo/resources/windows/windows_resources.cmake)
vq_windows_resources(resprobe "Resource probe")
# The windowed installer's manifest.
add_executable(winprobe main.cpp)
target_link_options(winprobe PRIVATE -static -s)
vq_windows_resources(winprobe "Window probe" $repo/resources/windows/wizard.manifest.in)
CMAKE
echo 'int main() { return 0; }' >"$work/main.cpp"
cmake -S "$work" -B "$work/b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/b" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

release=$(sed -n 's/.*kInstallerRelease = \([0-9][0-9]*\);.*/\1/p' "$repo/src/common/release.h")
exe="$work/b/resprobe.exe"
manifest="$work/b/resprobe_resources/resprobe.manifest"
failures=0
expect() {  # WANT_STATUS REASON VERSION [--window]
  out=$("$check" "$exe" "$3" ${4:-} 2>&1)
  got=$?
  if [ "$got" -ne "$1" ] || ! printf '%s\n' "$out" | grep -q -- "$2"; then
    echo "FAIL: wanted $1 (\"$2\") for version $3, got $got: $out"
    failures=$((failures + 1))
  else
    echo "ok: $got ($2)"
  fi
}
spoil() {  # SED_EXPRESSION: edit the manifest, rebuild
  cp "$manifest" "$work/manifest.good"
  sed -i "$1" "$manifest"
  cmake --build "$work/b" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
}
restore() { cp "$work/manifest.good" "$manifest"; }

expect 0 "version 3.7.$release.0" "3.7.$release.0"
expect 1 "FILEVERSION is not 3.7.$((release + 1)).0" "3.7.$((release + 1)).0"
spoil 's/requireAdministrator/asInvoker/'
expect 1 "does not ask for administrator rights" "3.7.$release.0"
restore
spoil 's|</assembly>|<application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage></windowsSettings></application></assembly>|'
expect 1 "sets an active code page" "3.7.$release.0"
restore
spoil 's/8e0f7a12/35138b9a/'
expect 1 "does not name Windows 10/11" "3.7.$release.0"
# Without --window the plain program passes; with it, it lacks what the window needs.
expect 1 "does not ask for the version 6 common controls" "3.7.$release.0" --window
exe="$work/b/winprobe.exe"
manifest="$work/b/winprobe_resources/winprobe.manifest"
expect 0 "common controls 6, per-monitor DPI" "3.7.$release.0" --window
spoil 's/PerMonitorV2, PerMonitor/PerMonitorV2/'
expect 1 "does not ask for per-monitor DPI awareness" "3.7.$release.0" --window
restore
spoil 's|true/pm|true|'
expect 1 "no per-monitor fallback" "3.7.$release.0" --window
restore
spoil 's/Common-Controls/Common-Dialogs/'
expect 1 "does not ask for the version 6 common controls" "3.7.$release.0" --window
restore
[ "$failures" -eq 0 ] || exit 1
echo "all cases hold"
