#!/bin/sh
# Installations by vantiqo_install_cli.exe under Wine into a prefix with Unix
# symbolic links planted where the run writes (folders of the installation and
# data folders, a group folder, program files, a dangling working copy), and a
# removal with a group folder linked out of the prefix. The folder the links
# lead to, outside the prefix, must stay byte for byte as it was.
#   cli_links_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT
# The arguments are those of cli_install_e2e.sh. Exit 77 (skipped) without Wine.
set -u
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
begin_e2e cli_links_e2e "$@"
outside="$work/outside"
serve_tiny_data_set

install_dir='Program Files/Ostrel/vantiqo'
data_dir='ProgramData/vantiqo'

# The outside folder: a folder for each folder link, with a file in it, and
# files for the file links.
make_outside() {
  rm -rf "$outside"
  for folder in templates akcje log pobrane backup settings install evil; do
    mkdir -p "$outside/$folder" && printf 'outside %s\n' "$folder" >"$outside/$folder/marker.txt"
  done
  printf 'outside program\n' >"$outside/victim.exe"
  printf 'outside licence\n' >"$outside/licence.txt"
}
# Every entry of the outside folder with its digest; links are not followed.
outside_state() {
  (cd "$outside" && find . -print | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)
}
remember_outside() {
  before=$(outside_state)
  printf '%s\n' "$before" >"$work/before.txt"
}

# A fresh prefix with the named links planted below drive_c: LINK=TARGET
# pairs, TARGET relative to the outside folder.
plant() {  # LINK=TARGET...
  make_outside
  remember_outside
  end_wine
  rm -rf "$WINEPREFIX"
  fresh_prefix "$template" || return 1
  make_quick_launch || return 1
  for pair in "$@"; do
    at="$WINEPREFIX/drive_c/${pair%%=*}"
    mkdir -p "$(dirname "$at")" && ln -s "$outside/${pair#*=}" "$at" || return 1
  done
}

run_cli() {  # LOG ARGUMENTS...
  log=$1
  shift
  timeout 120 wine "$cli" "$@" >"$work/$log" 2>&1 </dev/null
}
install() {  # LOG
  run_cli "$1" --email test@example.com --retype test@example.com --region Europe \
    --groups Akcje,PL_Fund_01 --accept-licence --service-host "$address"
}
# The run ends on its own with an outcome, whatever it is, and leaves the
# outside folder as it was.
ran_and_kept_outside() {  # WHAT LOG STATUS
  status=$3
  if [ "$status" -eq 124 ] || [ "$status" -gt 127 ]; then
    cat "$work/$2" >&2
    fail "$1: the run did not end on its own (status $status)"
  else
    check "$1: the run reports an outcome" grep -q "outcome: " "$work/$2"
    grep "outcome: " "$work/$2"
  fi
  after=$(outside_state)
  if [ "$after" = "$before" ]; then
    pass "$1: nothing outside the prefix changed"
  else
    printf '%s\n' "$after" | diff -u --label before --label after "$work/before.txt" - >&2
    cat "$work/$2" >&2
    fail "$1: the run changed the outside folder"
  fi
}

echo "installing with folder links out of the prefix"
plant "$data_dir/Szablony=templates" "$data_dir/Data/Akcje=akcje" "$data_dir/Log=log" \
  "$data_dir/Pobrane=pobrane" "$data_dir/Backup=backup" || exit 1
install folders.log
ran_and_kept_outside "folder links" folders.log $?
# The first folder the run cannot use ends it, and the terminal says which.
check "folder links: the run stops, saying the refused path" \
  grep -qF 'error: path refused: C:\ProgramData\vantiqo\Backup\vantiqo_Install.exe' "$work/folders.log"
check "folder links: the outcome is a stop" grep -qF "outcome: the run stopped (exit 5)" "$work/folders.log"

echo "installing with file links out of the prefix"
plant "$install_dir/vantiqo.exe=victim.exe" "$install_dir/Licencja.txt=licence.txt" \
  "$data_dir/waluty.txt=missing-waluty.txt" "$data_dir/Licencja.zip=missing-Licencja.zip" || exit 1
install files.log
ran_and_kept_outside "file links" files.log $?

echo "installing with the settings folder linked out of the prefix"
plant "$data_dir/Settings=settings" || exit 1
install settings.log
ran_and_kept_outside "a settings folder link" settings.log $?
# Without its store the catalogue cannot be kept: the installation fails as
# such, saying why, rather than as a group the page lacks.
check "a settings folder link: the store's path is refused with a message" \
  grep -qF 'error: path refused: C:\ProgramData\vantiqo\Settings\settings.db' "$work/settings.log"
check "a settings folder link: the installation is unsuccessful" \
  grep -qF "outcome: installation was unsuccessful (exit 4)" "$work/settings.log"

echo "installing with the installation folder linked out of the prefix"
plant "$install_dir=install" || exit 1
install install.log
ran_and_kept_outside "an installation folder link" install.log $?
# No program file can be written there: the run goes on to the groups and
# ends naming each program file it lacks, as on the sandbox machine.
check "an installation folder link: the program's file is named as failed" \
  grep -qF "failed program file: vantiqo.exe" "$work/install.log"
check "an installation folder link: the outcome says files failed" \
  grep -qF "outcome: installed, but some files or groups failed (exit 8)" "$work/install.log"

echo "removing an installation whose group folder links out of the prefix"
plant || exit 1
if install plain.log && grep -q "outcome: installation successful" "$work/plain.log"; then
  pass "an installation without links succeeds"
else
  cat "$work/plain.log" >&2
  fail "an installation without links did not succeed"
fi
ln -s "$outside/evil" "$WINEPREFIX/drive_c/$data_dir/Data/evil" || exit 1
run_cli uninstall.log --uninstall --yes
ran_and_kept_outside "a removal" uninstall.log $?

[ "$failures" -eq 0 ] || exit 1
echo "cli_links_e2e: all checks passed"
