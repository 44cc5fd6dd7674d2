#!/bin/sh
# The same installation of two groups, once by the Linux vantiqo_install_cli
# on a fresh sandbox machine and once by vantiqo_install_cli.exe under Wine,
# compared from outside: the group data stores byte for byte, the settings
# store's rows, the registry values under the installer's keys and the
# shortcuts.
#   cli_sandbox_compare_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT
#                              HOST_CLI MACHINE_TOOL STATE_DUMP
# The first six are those of cli_install_e2e.sh; HOST_CLI, MACHINE_TOOL
# (vantiqo-machine) and STATE_DUMP (vq_state_dump) are the build machine's.
# Exit 77 (skipped) without Wine.
set -u
usage="usage: cli_sandbox_compare_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT"
usage="$usage HOST_CLI MACHINE_TOOL STATE_DUMP"
[ "$#" -eq 9 ] || {
  echo "$usage" >&2
  exit 2
}
cli=$1 programs=$2 service=$3 data_tool=$4 template=$5 standin=$6 host_cli=$7 machine_tool=$8 dump=$9
command -v wine >/dev/null 2>&1 || {
  echo "no wine: skipped"
  exit 77
}
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
[ -f "$template/system.reg" ] || {
  echo "cli_sandbox_compare_e2e: no Wine prefix template at $template" >&2
  exit 1
}
command -v lnkinfo >/dev/null 2>&1 || {
  echo "cli_sandbox_compare_e2e: no lnkinfo (liblnk-utils, which scripts/setup installs)" >&2
  exit 1
}

WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG WINEDLLOVERRIDES
work=$(mktemp -d "${TMPDIR:-/tmp}/vantiqo-compare.XXXXXX")
WINEPREFIX="$work/prefix"
export WINEPREFIX
sandbox="$work/sandbox"
cleanup() {
  for side in sandbox wine; do "$standin" stop "$work/service-$side" >/dev/null 2>&1; done
  [ -d "$sandbox" ] && "$machine_tool" --root "$sandbox" kill-all >/dev/null 2>&1
  end_wine
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Two texts that must be equal line for line; their differences on failure.
same() {  # WHAT SANDBOX_FILE WINE_FILE
  if diff -u --label "sandbox: $1" --label "Wine: $1" "$2" "$3" >"$work/diff" 2>&1; then
    pass "$1: the same on both machines"
  else
    cat "$work/diff" >&2
    fail "$1 differs between the sandbox and Wine"
  fi
}

# The tiny data set carrying the Windows programs. Each machine gets a service
# of its own, so that both registrations are the service's first and are
# answered alike (the service numbers its registrations).
mkdir -p "$work/service-sandbox" "$work/service-wine"
if ! "$data_tool" --preset tiny --windows-programs "$programs" --out "$work/service-sandbox/data" \
  >"$work/data.log" 2>&1; then
  cat "$work/data.log" >&2
  echo "cli_sandbox_compare_e2e: the data set was not generated" >&2
  exit 1
fi
ln -s ../service-sandbox/data "$work/service-wine/data"
for side in sandbox wine; do
  "$standin" start "$work/service-$side" "$service" "$data_tool" >/dev/null || exit 1
done

# Both machines describe the same computer where the installation reads it:
# the volume serial of C: (the application key's MainCode is made from it and
# shortcuts carry it) and the ANSI code page (Wine takes its own from the
# locale; the sandbox's profile is set to match).
serial=5A17C0DE
fresh_prefix "$template" || exit 1
drive_c="$WINEPREFIX/drive_c"
printf '%s\n' "$serial" | tr 'A-F' 'a-f' >"$drive_c/.windows-serial"
make_quick_launch || exit 1
wine_query() {  # KEY NAME
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
}
code_page=$(wine_query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' ACP)
common_appdata=$(wine_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
  'Common AppData')
case "$code_page:$common_appdata" in
  [0-9]*:[Cc]:\\*) ;;
  *)
    echo "cli_sandbox_compare_e2e: the prefix names no ANSI code page or all-users data folder" >&2
    exit 1
    ;;
esac
# The sandbox seeds the all-users quick launch folder as well as the per-user one.
mkdir -p "$drive_c/$(printf '%s' "${common_appdata#???}" | tr '\134' /)/Microsoft/Internet Explorer/Quick Launch"
"$machine_tool" --root "$sandbox" init >/dev/null || exit 1
sed -i -e "s/^codepage=.*/codepage=$code_page/" -e "s/^volume_serial=.*/volume_serial=$serial/" \
  "$sandbox/machine.ini"
if ! grep -qx "codepage=$code_page" "$sandbox/machine.ini" ||
  ! grep -qx "volume_serial=$serial" "$sandbox/machine.ini"; then
  echo "cli_sandbox_compare_e2e: the sandbox machine's profile was not set" >&2
  exit 1
fi
sandbox_appdata=$("$machine_tool" --root "$sandbox" reg export \
  'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' |
  sed -n 's/^"AppData"="\(.*\)"$/\1/p' | sed 's/\\\\/\\/g')

# The same options on both machines.
options="--email test@example.com --retype test@example.com --region Europe"
options="$options --groups Akcje,PL_Fund_01 --accept-licence"
groups="Akcje PL_Fund_01 Waluty" # Waluty is mandatory
echo "installing on the sandbox machine"
# shellcheck disable=SC2086 # the options are words
timeout 120 "$host_cli" --machine "$sandbox" $options --service-host "$(cat "$work/service-sandbox/address")" \
  >"$work/sandbox.log" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || {
  cat "$work/sandbox.log" >&2
  echo "FAILED: the installation on the sandbox machine exited with $status, not 0" >&2
  exit 1
}
echo "installing under Wine"
# shellcheck disable=SC2086
timeout 120 wine "$cli" $options --service-host "$(cat "$work/service-wine/address")" \
  >"$work/wine.log" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || {
  cat "$work/wine.log" >&2
  echo "FAILED: the installation under Wine exited with $status, not 0" >&2
  exit 1
}
pass "both installations exited with 0"

# Host paths of the same Windows path on each machine, found without regard
# to case as Windows finds them.
on_machine() {  # DRIVE_C RELATIVE_PATH
  find "$1" -ipath "$1/$2" -print -quit 2>/dev/null
}
data='ProgramData/vantiqo'

# 1. The group data stores, byte for byte.
for group in $groups; do
  a=$(on_machine "$sandbox/drive_c" "$data/Data/$group/data.db")
  b=$(on_machine "$drive_c" "$data/Data/$group/data.db")
  if [ -z "$a" ]; then
    fail "Data/$group/data.db is missing on the sandbox machine"
  elif [ -z "$b" ]; then
    fail "Data/$group/data.db is missing under Wine"
  elif cmp "$a" "$b" >&2; then
    pass "Data/$group/data.db: the same bytes on both machines"
  else
    fail "Data/$group/data.db differs between the sandbox and Wine"
  fi
done

# 2. The settings store: whether it is keyed, its schema and every row, read
# by the installer's own store code. Only the moment of the run is left out
# (the digits of these dates and times; their form is still compared):
#   FileVer.Data, FileVer.Godz  when each program file was installed;
#   Pobrane.Data, Pobrane.Godz  when each archive was downloaded.
settings_moments="--moment FileVer.Data --moment FileVer.Godz --moment Pobrane.Data --moment Pobrane.Godz"
for side in sandbox wine; do
  if [ "$side" = sandbox ]; then root="$sandbox/drive_c"; else root="$drive_c"; fi
  store=$(on_machine "$root" "$data/Settings/settings.db")
  # shellcheck disable=SC2086
  if [ -z "$store" ] || ! "$dump" store "$store" $settings_moments >"$work/settings-$side.txt"; then
    fail "the settings store on the $side machine was not read"
  fi
done
if [ -s "$work/settings-sandbox.txt" ] && [ -s "$work/settings-wine.txt" ]; then
  same "settings store rows" "$work/settings-sandbox.txt" "$work/settings-wine.txt"
fi

# 3. The registry values under the installer's keys, as key, name, type and
# data. Only the moment of the run is left out (digits as above):
#   HKLM application key LastUpdate_Data, LastUpdate_Time  when the run ended.
app='HKEY_LOCAL_MACHINE\Software\Ostrel\vantiqo'
registry_moments="--moment $app LastUpdate_Data --moment $app LastUpdate_Time"
n=0
for key in "$app" 'HKEY_CURRENT_USER\Software\Ostrel\vantiqo' \
  'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\vantiqo' \
  'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run' \
  'HKEY_CLASSES_ROOT\.zvi' 'HKEY_CLASSES_ROOT\vantiqo_Portfolio'; do
  n=$((n + 1))
  moments=""
  [ "$key" = "$app" ] && moments=$registry_moments
  "$machine_tool" --root "$sandbox" reg export "$key" >"$work/key$n-sandbox.reg" 2>&1 ||
    fail "$key is missing on the sandbox machine"
  export_key "$key" "key$n-wine" || fail "$key is missing under Wine"
  # shellcheck disable=SC2086
  if "$dump" reg "$work/key$n-sandbox.reg" $moments >"$work/key$n-sandbox.txt" &&
    "$dump" reg "$work/key$n-wine.reg" $moments >"$work/key$n-wine.txt"; then
    same "$key" "$work/key$n-sandbox.txt" "$work/key$n-wine.txt"
  else
    fail "$key was not compared"
  fi
done

# 4. The shortcuts: the same links, by their place (the per-user application
# data folder, which names the user, mapped), and what lnkinfo reads in each,
# except what only tells the machines apart:
#   the creation, modification and access times  the moment of the run;
#   the file attribute flags    Wine's shell link leaves them 0, the sandbox
#                               writes the target's;
#   the link target identifier  Wine's shell link adds the target as a shell
#                               item list, the sandbox writes none.
# Both install to the same Windows path, so targets need no mapping.
links() {  # DRIVE_C APPDATA [TEMPLATE_DRIVE_C]
  (cd "$1" && find . -iname '*.lnk') | sed 's|^\./||' | while IFS= read -r link; do
    [ -n "${3:-}" ] && [ -e "$3/$link" ] && continue # the prefix's own
    user=$(printf '%s' "${2#???}" | tr '\134' /)
    case "$link" in
      "$user"/*) printf '%s\t%s\n' "<AppData>/${link#"$user"/}" "$link" ;;
      *) printf '%s\t%s\n' "$link" "$link" ;;
    esac
  done | awk -F '\t' '{ print tolower($1) "\t" $2 }' | LC_ALL=C sort
}
link_fields() {  # FILE
  link_info "$1" | awk '
    /^lnkinfo / { next }
    /^[^\t]/ { section = $0 }
    section == "Link target identifier:" { next }
    /^\t\t/ && skipping { next }
    {
      field = $0; sub(/^\t+/, "", field); sub(/\t*:.*$/, "", field); skipping = 0
      if (field ~ /^(Creation|Modification|Access) time$|^File attribute flags$|^Contains a link target identifier$/) {
        skipping = 1; next
      }
      print
    }'
}
links "$sandbox/drive_c" "$sandbox_appdata" >"$work/links-sandbox.txt"
# appdata: set by make_quick_launch
links "$drive_c" "$appdata" "$template/drive_c" >"$work/links-wine.txt"
cut -f1 "$work/links-sandbox.txt" >"$work/link-places-sandbox.txt"
cut -f1 "$work/links-wine.txt" >"$work/link-places-wine.txt"
same "the shortcuts' places" "$work/link-places-sandbox.txt" "$work/link-places-wine.txt"
[ "$(wc -l <"$work/link-places-sandbox.txt")" -eq 6 ] ||
  fail "the sandbox machine has $(wc -l <"$work/link-places-sandbox.txt") shortcuts, not 6"
while IFS="$(printf '\t')" read -r place sandbox_link; do
  wine_link=$(awk -F '\t' -v p="$place" '$1 == p { print $2 }' "$work/links-wine.txt")
  [ -n "$wine_link" ] || continue # reported above
  link_fields "$sandbox/drive_c/$sandbox_link" >"$work/link-sandbox.txt"
  link_fields "$drive_c/$wine_link" >"$work/link-wine.txt"
  if grep -q 'Local path' "$work/link-sandbox.txt" && grep -q 'Working directory' "$work/link-sandbox.txt"; then
    same "shortcut $place" "$work/link-sandbox.txt" "$work/link-wine.txt"
  else
    fail "shortcut $place: lnkinfo reads no target or working folder"
  fi
done <"$work/links-sandbox.txt"

if [ "$failures" -ne 0 ]; then
  echo "cli_sandbox_compare_e2e: $failures check(s) failed; the installers' output:" >&2
  for log in sandbox.log wine.log; do
    printf '%s:\n' "$log" >&2 && cat "$work/$log" >&2
  done
  exit 1
fi
echo "cli_sandbox_compare_e2e: all checks passed"
