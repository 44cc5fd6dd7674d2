#!/bin/sh
# An installation of two groups by vantiqo_install_cli.exe under Wine against
# the Linux stand-in service, checked from outside the prefix; then a second
# installation over it, /Repair over the current release and over release 69,
# SERVICE with the updater service stopped and deleted, an installation with
# --start, /Repair over 69 again from outside the Backup folder, and the
# removal by the uninstall entry's command.
#   cli_install_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT
# PROGRAMS_DIR holds the Windows stand-in program the data set carries;
# TEMPLATE is the Wine prefix that each run copies (cmake/wine-template);
# STANDIN_SCRIPT is cmake/standin-service. Exit 77 (skipped) without Wine.
set -u
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
begin_e2e cli_install_e2e "$@"

serve_tiny_data_set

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
# `wine reg query` ARGS: 0 found, 1 missing ("Unable to find"), 2 the query
# itself failed three times (e.g. it met a wineserver that was shutting down).
reg_lookup() {
  local err attempt
  for attempt in 1 2 3; do
    if err=$(wine reg query "$@" 2>&1); then return 0; fi
    case "$err" in *"Unable to find"*) return 1 ;; esac
    sleep 0.5
  done
  printf 'wine reg query %s failed: %s\n' "$*" "$err" >&2
  return 2
}
key_exists() { reg_lookup "$1"; }
key_missing() { reg_lookup "$1"; [ $? = 1 ]; }
value_exists() { reg_lookup "$1" /v "$2"; }
value_missing() { reg_lookup "$1" /v "$2"; [ $? = 1 ]; }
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

# The Windows stand-in programs append "NAME ARGUMENTS" to this file when they start.
started="$work/started.txt"
VANTIQO_STANDIN_RECORD=$(winepath -w "$started" 2>/dev/null)
export VANTIQO_STANDIN_RECORD
: >"$started"
starts() {  # LINE: how many times a program started so
  grep -cxF "$1" "$started"
}
started_at_least() {  # COUNT LINE
  [ "$(starts "$2")" -ge "$1" ]
}
# Programs started by the installer may still be starting when it exits.
eventually() {  # COMMAND...: true once COMMAND succeeds, tried for $patience s (20) at most
  give_up=$(($(date +%s) + ${patience:-20}))
  until "$@"; do
    [ "$(date +%s)" -lt "$give_up" ] || return 1
    sleep 0.5
  done
}
# Wine starts the automatic services each time a prefix's processes start
# after none ran, as Windows does at boot; a program kept running until the
# end keeps one session, so a service found running was started by the run.
VANTIQO_STANDIN_TIMEOUT=0 wine "$programs/vantiqo-standin-program.exe" >/dev/null 2>&1 </dev/null &
# A loaded machine can take far longer than 20 s to start a new Wine session.
patience=120 eventually started_at_least 1 vantiqo-standin-program.exe || {
  echo "cli_install_e2e: the program that keeps the Wine session did not start" >&2
  exit 1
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
# A first installation registers the service ("vqSVC /install /silent"),
# which the service's own installation starts; a later one finds it and starts it.
check "the service vQUpd_SVC is registered" service_registered
check "the service vQUpd_SVC is running after the first installation" eventually service_running
check "the service was installed by vqSVC /install /silent" \
  eventually started_at_least 1 "vqSVC.exe /install /silent"
check "the data updater was started with SLEEP_OFF" eventually started_at_least 1 "UpdGUI.exe SLEEP_OFF"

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
check "the second installation started the data updater" eventually started_at_least 2 "UpdGUI.exe SLEEP_OFF"

# Files the checks below expect kept get an old time stamp: a file deleted
# and written anew (even on a reused inode) shows the time of the run.
old_time='2001-01-01 00:00:00 UTC'
old_epoch=978307200
path_of() { find "$drive_c" -ipath "$drive_c/$1" -print -quit 2>/dev/null; }
make_old() {  # RELATIVE_PATH
  file=$(path_of "$1")
  [ -n "$file" ] && touch -d "$old_time" "$file"
}
kept() {  # RELATIVE_PATH: still there with its old time stamp
  file=$(path_of "$1")
  [ -n "$file" ] && [ "$(stat -c %Y "$file")" = "$old_epoch" ]
}
renewed() {  # RELATIVE_PATH: there, written after it was made old
  file=$(path_of "$1")
  [ -n "$file" ] && [ "$(stat -c %Y "$file")" != "$old_epoch" ]
}
# Run logs written after the file $work/mark was touched.
new_run_logs() { find "$drive_c" -ipath "$drive_c/$data_dir/Log/*" -type f -newer "$work/mark" 2>/dev/null | wc -l; }
machine_value_is() {  # VALUE_NAME TEXT
  wine reg query "$app" /v "$1" 2>/dev/null | tr -d '\r' | grep -Eq "^ +$1 +REG_SZ +$2\$"
}
backup_copy="$data_dir/Backup/vantiqo_Install.exe"
keepers="$install_dir/vantiqo.exe
$backup_copy"
for group in $groups $mandatory; do
  keepers="$keepers
$data_dir/Data/$group/data.db"
done
each_keeper() {  # CHECK WHAT
  saved_ifs=$IFS
  IFS='
'
  for file in $keepers; do
    IFS=$saved_ifs
    check "$file $2" "$1" "$file"
  done
  IFS=$saved_ifs
}
# What a repair writes anew is spoiled first: entries, a shortcut, program files.
# One import instead of a Wine start per deletion.
cat >"$work/spoil.reg" <<'EOF'
REGEDIT4

[-HKEY_CLASSES_ROOT\.zvi]
[-HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\vantiqo]
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"AktZelvaro"=-
EOF
spoil_for_repair() {
  wine regedit /s "${VANTIQO_STANDIN_RECORD%\\*}\\spoil.reg" >/dev/null 2>&1
  for file in users/Public/Desktop/vantiqo.lnk "$install_dir/UpdGUI.exe" "$install_dir/vqSVC.exe"; do
    rm -f "$(path_of "$file")"
  done
  saved_ifs=$IFS
  IFS='
'
  for file in $keepers; do make_old "$file"; done
  IFS=$saved_ifs
}
repaired_entries() {  # LABEL
  check "$1: the autostart value AktZelvaro is written again" value_exists "$run_key" AktZelvaro
  check "$1: the uninstall entry is written again" key_exists "$uninstall_entry"
  check "$1: the .zvi association is written again" key_exists 'HKCR\.zvi'
  check "$1: the desktop shortcut is made again" found users/Public/Desktop/vantiqo.lnk
  for file in UpdGUI.exe vqSVC.exe; do
    check "$1: $install_dir/$file is back" windows_program "$install_dir/$file"
  done
  check "$1: EMAIL stays the address registered" machine_value_is EMAIL 'test@example\.com'
  check "$1: Wersja is the installer's release" machine_value_is Wersja 74
  check "$1: the service vQUpd_SVC is running" eventually service_running
}

# The uninstall entry and a repair start the installer's copy in the Backup
# folder; in use, it survives the removal a repair over 69 starts with.
run_copy() {  # LOG ARGUMENTS...
  log=$1
  shift
  timeout 120 wine "$(path_of "$backup_copy")" "$@" >"$work/$log" 2>&1 </dev/null
}

# Over the release it installed (above 69) a repair keeps the installation
# and its data and runs no download: no run log, no data store rewritten.
echo "repairing the installation (installed release 74)"
spoil_for_repair
touch "$work/mark"
updater_starts=$(starts "UpdGUI.exe SLEEP_OFF")
run_cli repair.log /Repair --service-host "$address"
status=$?
if [ "$status" -eq 0 ]; then
  pass "the repair exited with 0"
else
  cat "$work/repair.log" >&2
  fail "the repair exited with $status, not 0"
fi
check "the repair reports success" grep -q "outcome: installation successful" "$work/repair.log"
repaired_entries "repair over 74"
each_keeper kept "is kept by the repair over 74"
check "the repair over 74 runs no download (no new run log)" test "$(new_run_logs)" -eq 0
check "the repair started the data updater" \
  eventually started_at_least $((updater_starts + 1)) "UpdGUI.exe SLEEP_OFF"

# Over release 69 or older the repair removes the installation first and
# downloads the data again; it runs from the installer's copy this time.
echo "repairing an installation of release 69"
wine reg add "$app" /v Wersja /t REG_SZ /d 69 /f >/dev/null 2>&1
spoil_for_repair
touch "$work/mark"
run_copy repair69.log /Repair --groups "$group_list" --service-host "$address"
status=$?
if [ "$status" -eq 0 ]; then
  pass "the repair over 69 exited with 0"
else
  cat "$work/repair69.log" >&2
  fail "the repair over 69 exited with $status, not 0"
fi
check "the repair over 69 reports success" grep -q "outcome: installation successful" "$work/repair69.log"
repaired_entries "repair over 69"
# The removal takes the program files too.
check "the repair over 69 fetches $install_dir/vantiqo.exe again" renewed "$install_dir/vantiqo.exe"
for group in $groups $mandatory; do
  check "the repair over 69 rebuilds $data_dir/Data/$group/data.db" renewed "$data_dir/Data/$group/data.db"
done
check "the repair over 69 runs the download (a new run log)" test "$(new_run_logs)" -gt 0

# Service mode: a registered service is started, a missing one installed
# from the installation folder ("Katalog").
service_stopped() { wine sc query vQUpd_SVC 2>/dev/null | grep -Eq 'STATE +: +1 +STOPPED'; }
echo "service mode with the service registered and stopped"
wine sc stop vQUpd_SVC >/dev/null 2>&1
if eventually service_stopped; then
  installs_before=$(starts "vqSVC.exe /install /silent")
  run_cli service.log SERVICE
  status=$?
  check "SERVICE exited with 0" test "$status" -eq 0
  check "SERVICE reports the service started" grep -q "outcome: updater service started" "$work/service.log"
  check "SERVICE started the registered service" eventually service_running
  check "SERVICE did not install the registered service again" \
    test "$(starts "vqSVC.exe /install /silent")" -eq "$installs_before"
else
  fail "the service vQUpd_SVC could not be stopped for the service mode"
fi
echo "service mode with the service deleted"
wine sc stop vQUpd_SVC >/dev/null 2>&1
eventually service_stopped
wine sc delete vQUpd_SVC >/dev/null 2>&1
if eventually service_missing; then
  installs_before=$(starts "vqSVC.exe /install /silent")
  run_cli service2.log SERVICE
  status=$?
  check "SERVICE without the service exited with 0" test "$status" -eq 0
  check "SERVICE ran vqSVC /install /silent" \
    eventually started_at_least $((installs_before + 1)) "vqSVC.exe /install /silent"
  check "SERVICE registered the service again" eventually service_registered
  image_in_install_folder() {
    wine reg query 'HKLM\System\CurrentControlSet\Services\vQUpd_SVC' /v ImagePath 2>/dev/null | tr -d '\r' |
      grep -qiF "\"${install_win}vqSVC.exe\""
  }
  check "the service runs vqSVC.exe of the installation folder" image_in_install_folder
  check "the service installed by SERVICE is running" eventually service_running
else
  fail "the service vQUpd_SVC could not be deleted for the service mode"
fi

# Neither an installation without --start nor a repair has started the
# installed program so far; one with --start does, once.
check "no run so far started vantiqo.exe" test "$(starts vantiqo.exe)" -eq 0
echo "installing again with --start"
run_cli install3.log --email test@example.com --retype test@example.com --region Europe \
  --groups "$group_list" --accept-licence --service-host "$address" --start
status=$?
if [ "$status" -eq 0 ]; then
  pass "the installation with --start exited with 0"
else
  cat "$work/install3.log" >&2
  fail "the installation with --start exited with $status, not 0"
fi
check "the installation with --start started vantiqo.exe" eventually started_at_least 1 vantiqo.exe

# A repair over 69 started from elsewhere than the installer's copy: its
# removal takes the copy, which the repair then makes again, so that the
# uninstall entry's command still runs.
echo "repairing an installation of release 69 from outside the Backup folder"
wine reg add "$app" /v Wersja /t REG_SZ /d 69 /f >/dev/null 2>&1
run_cli repair69b.log /Repair --groups none --service-host "$address"
status=$?
if [ "$status" -eq 0 ]; then
  pass "the repair over 69 from outside Backup exited with 0"
else
  cat "$work/repair69b.log" >&2
  fail "the repair over 69 from outside Backup exited with $status, not 0"
fi
check "the repair over 69 from outside Backup leaves the program that ran as $backup_copy" \
  cmp -s "$cli" "$(path_of "$backup_copy")"
# The removal closes the data updater this repair started; wait until its
# windows exist, as a user's removal would find them.
check "the repair over 69 from outside Backup started the data updater" \
  eventually started_at_least 6 "UpdGUI.exe SLEEP_OFF"

# The removal as the Windows list of installed programs starts it.
uninstall_command=$(wine reg query "$uninstall_entry" /v UninstallString 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *UninstallString *REG_SZ *//p')
printf 'removing the installation by the uninstall entry: %s\n' "$uninstall_command"
case "$uninstall_command" in
  *" UNINSTALL")
    # "--yes" answers the question the window would ask.
    timeout 120 wine "${uninstall_command% UNINSTALL}" UNINSTALL --yes >"$work/uninstall.log" 2>&1 </dev/null
    status=$?
    ;;
  *) status="no command" ;;
esac
if [ "$status" = 0 ]; then
  pass "the removal exited with 0"
else
  cat "$work/uninstall.log" >&2
  fail "the removal by the uninstall entry exited with $status, not 0"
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
# Counted once all runs are over, so that a late start shows too.
check "vantiqo.exe was started once, by the run with --start" test "$(starts vantiqo.exe)" -eq 1
check "each installation and repair started the data updater once (6 runs)" \
  test "$(starts "UpdGUI.exe SLEEP_OFF")" -eq 6
echo "removing it again"
run_cli uninstall2.log --uninstall --yes
check "a second removal finds nothing left and exits with 0" test "$?" -eq 0

if [ "$failures" -ne 0 ]; then
  echo "cli_install_e2e: $failures check(s) failed; the installer's output:" >&2
  for log in install.log install2.log repair.log repair69.log service.log service2.log install3.log repair69b.log \
    uninstall.log uninstall2.log; do
    [ -f "$work/$log" ] && printf '%s:\n' "$log" >&2 && cat "$work/$log" >&2
  done
  exit 1
fi
echo "cli_install_e2e: all checks passed"
