#!/bin/sh
# A test's Wine prefix keeps its writes to itself: a program that empties
# win.ini and saves shortcuts on the Desktop and in the Start Menu runs in a
# copy made by cmake/wine-run and in one made by fresh_prefix; afterwards the
# template's files are as before and the home folder (a fresh one here) holds
# nothing, and the shortcuts were saved inside the prefix.
#   prefix_hygiene_test.sh WINE_RUN TEMPLATE PROBE_EXE
set -u
[ "$#" -eq 3 ] || {
  echo "usage: prefix_hygiene_test.sh WINE_RUN TEMPLATE PROBE_EXE" >&2
  exit 2
}
wine_run=$1 template=$2 probe=$3
command -v wine >/dev/null 2>&1 || {
  echo "no wine: skipped"
  exit 77
}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantiqo-hygiene.XXXXXX")
WINEPREFIX="$work/prefix"
export WINEPREFIX
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
cleanup() {
  end_wine
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Every file of the template but Wine's own libraries, with its digest.
template_state() {
  (cd "$template" && find . \( -path ./drive_c/windows/system32 -o -path ./drive_c/windows/syswow64 \
    -o -path ./drive_c/windows/winsxs \) -prune -o -type f -print0 | sort -z | xargs -0 md5sum)
}
home_empty() { [ -z "$(find "$work/home" -mindepth 1 -print -quit)" ]; }
before=$(template_state)
mkdir -p "$work/home"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG WINEDLLOVERRIDES

check "the program saves its shortcuts in a wine-run copy" \
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DESKTOP_DIR HOME="$work/home" \
  VANTIQO_WINE_TEMPLATE="$template" "$wine_run" "$probe"
check "a wine-run copy leaves the template as it was" test "$(template_state)" = "$before"
check "a wine-run copy writes nothing into the home folder" home_empty

HOME="$work/home"
export HOME
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DESKTOP_DIR
check "fresh_prefix makes a copy" fresh_prefix "$template"
check "the program saves its shortcuts in a fresh_prefix copy" wine "$probe"
wineserver -w
check "the Desktop shortcut lies inside the prefix" \
  test -n "$(find "$WINEPREFIX/drive_c/users" -name 'Vantiqo hygiene.lnk' -path '*/Desktop/*' -print -quit)"
check "a fresh_prefix copy leaves the template as it was" test "$(template_state)" = "$before"
check "a fresh_prefix copy writes nothing into the home folder" home_empty
[ "$failures" -eq 0 ] || exit 1
echo "prefix_hygiene_test: all checks passed"
