#!/bin/sh
# An installation of two groups by vantiqo_install_cli.exe under Wine against
# the Linux stand-in service, checked from outside the prefix, a second
# installation over it, then its removal.
#   cli_install_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT
# PROGRAMS_DIR holds the Windows stand-in program the data set carries;
# TEMPLATE is the Wine prefix that each run copies (cmake/wine-template);
# STANDIN_SCRIPT is cmake/standin-service. Exit 77 (skipped) without Wine.
set -u
usage="usage: cli_install_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT"
[ "$#" -eq 6 ] || {
  echo "$usage" >&2
  exit 2
}
cli=$1 programs=$2 service=$3 data_tool=$4 template=$5 standin=$6
command -v wine >/dev/null 2>&1 || {
  echo "no wine: skipped"
  exit 77
}
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
[ -f "$template/system.reg" ] || {
  echo "cli_install_e2e: no Wine prefix template at $template" >&2
  exit 1
}

WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG WINEDLLOVERRIDES
work=$(mktemp -d "${TMPDIR:-/tmp}/vantiqo-e2e.XXXXXX")
WINEPREFIX="$work/prefix"
export WINEPREFIX
cleanup() {
  "$standin" stop "$work/service" >/dev/null 2>&1
  if [ -d "$WINEPREFIX" ]; then
    # The updater service keeps the prefix's Wine server alive.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
pass() { printf 'ok: %s\n' "$*"; }
fail() {
  printf 'FAILED: %s\n' "$*" >&2
  failures=$((failures + 1))
}
check() {  # WHAT COMMAND...
  what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# The tiny data set carrying the Windows programs, served on loopback.
mkdir -p "$work/service"
if ! "$data_tool" --preset tiny --windows-programs "$programs" --out "$work/service/data" \
  >"$work/data.log" 2>&1; then
  cat "$work/data.log" >&2
  echo "cli_install_e2e: the data set was not generated" >&2
  exit 1
fi
# It serves the data set found in its folder rather than generating its own.
"$standin" start "$work/service" "$service" "$data_tool" >/dev/null || exit 1
address=$(cat "$work/service/address")

fresh_prefix "$template" || exit 1
drive_c="$WINEPREFIX/drive_c"
make_quick_launch || exit 1

# Paths below drive_c, found without regard to case as Windows finds them.
found() {  # RELATIVE_PATH
  [ -n "$(find "$drive_c" -ipath "$drive_c/$1" -print -quit 2>/dev/null)" ]
}
missing() { ! found "$1"; }

has_value() {  # NAME VALUE_NAME
  grep -q "^\"$2\"=" "$work/$1.txt"
}
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
key_missing() { ! key_exists "$1"; }
value_exists() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }
value_missing() { ! value_exists "$1" "$2"; }
# The data set carries the Windows programs, not the Linux stand-in.
windows_program() {  # RELATIVE_PATH
  file=$(find "$drive_c" -ipath "$drive_c/$1" -print -quit 2>/dev/null)
  [ -n "$file" ] && [ "$(head -c 2 "$file")" = MZ ]
}
service_registered() { wine sc query vQUpd_SVC >/dev/null 2>&1; }
service_running() { wine sc query vQUpd_SVC 2>/dev/null | grep -Eq 'STATE +: +4 +RUNNING'; }
service_missing() { ! service_registered; }

run_cli() {  # LOG ARGUMENTS...
  log=$1
  shift
  timeout 120 wine "$cli" "$@" >"$work/$log" 2>&1 </dev/null
}

install_groups() {  # LOG
  run_cli "$1" --email test@example.com --retype test@example.com --region Europe \
    --groups "$group_list" --accept-licence --service-host "$address"
}

app='HKLM\Software\Ostrel\vantiqo'
uninstall_entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vantiqo'
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
install_dir='Program Files/Ostrel/vantiqo'
data_dir='ProgramData/vantiqo'
group_list=Akcje,PL_Fund_01
groups=$(printf '%s' "$group_list" | tr , ' ')
mandatory='Waluty'
start_menu='ProgramData/Microsoft/Windows/Start Menu'
links="users/Public/Desktop/vantiqo.lnk
$start_menu/vantiqo.lnk
$start_menu/Programs/vantiqo/vantiqo.lnk
$start_menu/Programs/vantiqo/Data Updater.lnk
$quick_launch/vantiqo.lnk"
install_win="C:\\Program Files\\Ostrel\\vantiqo\\"

# The shortcut's target and working folder as the system's link reader sees them.
link_points_to() {  # RELATIVE_PATH PROGRAM
  file=$(find "$drive_c" -ipath "$drive_c/$1" -print -quit 2>/dev/null)
  [ -n "$file" ] || return 1
  info=$(link_info "$file") || return 1
  printf '%s\n' "$info" | grep -qxF "	Local path			: $install_win$2" &&
    printf '%s\n' "$info" | grep -qxF "	Working directory		: $install_win"
}

echo "installing groups $group_list from $address under Wine"
install_groups install.log
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/install.log" >&2
  echo "FAILED: the installation exited with $status, not 0" >&2
  exit 1
fi
pass "the installation exited with 0"
check "the installation reports success" grep -q "outcome: installation successful" "$work/install.log"

if export_key "$app" app; then
  pass "$app exported"
  for value in Katalog EMAIL Wersja MainCode; do
    check "$app has $value" has_value app "$value"
  done
  check "EMAIL is the address typed" grep -q '^"EMAIL"="test@example.com"$' "$work/app.txt"
else
  fail "$app is missing"
fi
check "the uninstall entry exists" key_exists "$uninstall_entry"
check "the .zvi association exists" key_exists 'HKCR\.zvi'
check "the autostart value AktZelvaro exists" value_exists "$run_key" AktZelvaro
for file in vantiqo.exe UpdGUI.exe vqSVC.exe; do
  check "$install_dir/$file is a Windows program" windows_program "$install_dir/$file"
done
for group in $groups $mandatory; do
  check "$data_dir/Data/$group/data.db exists" found "$data_dir/Data/$group/data.db"
done
check "$data_dir/Data/NC (not chosen) is absent" missing "$data_dir/Data/NC"
check "$data_dir/Settings/settings.db exists" found "$data_dir/Settings/settings.db"
each_link() {  # CHECK WHAT
  saved_ifs=$IFS
  IFS='
'
  for link in $links; do
    IFS=$saved_ifs
    check "$link $2" "$1" "$link"
  done
  IFS=$saved_ifs
}
each_link found "exists"
if command -v lnkinfo >/dev/null 2>&1; then
  check "vantiqo.lnk on the desktop starts vantiqo.exe in its folder" \
    link_points_to users/Public/Desktop/vantiqo.lnk vantiqo.exe
  check "Data Updater.lnk starts UpdGUI.exe in its folder" \
    link_points_to "$start_menu/Programs/vantiqo/Data Updater.lnk" UpdGUI.exe
else
  echo "note: no lnkinfo, the shortcuts' targets are not read"
fi
# A first installation registers the service ("vqSVC /install /silent"); a
# later one finds it and starts it.
check "the service vQUpd_SVC is registered" service_registered

echo "installing again over it"
install_groups install2.log
status=$?
if [ "$status" -eq 0 ]; then
  pass "the second installation exited with 0"
else
  cat "$work/install2.log" >&2
  fail "the second installation exited with $status, not 0"
fi
check "$install_dir/vantiqo.exe exists" found "$install_dir/vantiqo.exe"
for group in $groups $mandatory; do
  check "$data_dir/Data/$group/data.db exists" found "$data_dir/Data/$group/data.db"
done
check "the service vQUpd_SVC is running" service_running

echo "removing the installation"
run_cli uninstall.log --uninstall --yes
status=$?
if [ "$status" -eq 0 ]; then
  pass "the removal exited with 0"
else
  cat "$work/uninstall.log" >&2
  fail "the removal exited with $status, not 0"
fi
# The application key and the installation folder stay; the rest goes.
check "$app stays" key_exists "$app"
check "the installation folder stays" found "$install_dir"
check "the uninstall entry is removed" key_missing "$uninstall_entry"
check "the .zvi association is removed" key_missing 'HKCR\.zvi'
check "the autostart value AktZelvaro is removed" value_missing "$run_key" AktZelvaro
for file in vantiqo.exe UpdGUI.exe vqSVC.exe; do
  check "$install_dir/$file is removed" missing "$install_dir/$file"
done
check "$data_dir/Data is removed" missing "$data_dir/Data"
check "$data_dir/Settings/settings.db is removed" missing "$data_dir/Settings/settings.db"
each_link missing "is removed"
check "the service vQUpd_SVC is deleted" service_missing

if [ "$failures" -ne 0 ]; then
  echo "cli_install_e2e: $failures check(s) failed; the installer's output:" >&2
  for log in install.log install2.log uninstall.log; do
    [ -f "$work/$log" ] && printf '%s:\n' "$log" >&2 && cat "$work/$log" >&2
  done
  exit 1
fi
echo "cli_install_e2e: all checks passed"
