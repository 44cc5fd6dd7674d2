#!/bin/sh
# vantiqo_install_cli.exe under Wine against a service that answers what an
# attacker on the network would: file-list rows, catalogue groups and a
# registration answer whose names lead out of the installation and data
# folders, directly or through a Unix symbolic link planted in the prefix.
# A marker tree in C:\victim and C:\windows\win.ini must stay byte for byte.
#   cli_hostile_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT
# (as cli_install_e2e.sh). Exit 77 (skipped) without Wine.
set -u
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
begin_e2e cli_hostile_e2e "$@"

# The data set's file names for a group, as the stand-in service finds them.
file_stem() {  # NAME
  printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' '\n\n' | sed '/^$/d' | while read -r byte; do
    case "$byte" in
      3[0-9] | 4[1-9a-f] | 5[0-9a] | 6[1-9a-f] | 7[0-9a] | 5f | 2d) printf "\\$(printf '%03o' "0x$byte")" ;;
      *) printf '%%%s' "$(printf '%s' "$byte" | tr a-f A-F)" ;;
    esac
  done
}

# The Licencja.txt row of the file list rewritten by an awk program over $1..$4.
licencja_row() {  # AWK_PRINT
  awk -F';' -v OFS=';' "\$1 == \"Licencja.txt\" { $1; next } { print }" "$data/files.txt" >"$data/files.new" &&
    mv "$data/files.new" "$data/files.txt"
}

# A catalogue group NAME served with the data of Waluty; MANDATORY 1 or 0.
add_group() {  # NAME MANDATORY
  stem=$(file_stem "$1")
  printf '8;%s;2019-12-31;18:30:00;2019-12-31;21:00:00;3;Waluty;PLN;Hostile;;;%s;;0;\n' "$1" "$2" \
    >>"$data/catalogue.txt"
  awk -F';' -v OFS=';' -v name="$1" '$2 == "Waluty" { $2 = name } { print }' "$data/index/Waluty.txt" \
    >"$data/index/$stem.txt"
  cp "$data/dates/Waluty.txt" "$data/dates/$stem.txt"
  cp "$data/data/Waluty.zip" "$data/data/$stem.zip"
}

# A symbolic link at PATH below the data folder to TARGET below drive_c.
plant_link() {  # PATH TARGET
  mkdir -p "$(dirname "$drive_c/ProgramData/vantiqo/$1")"
  ln -s "$drive_c/$2" "$drive_c/ProgramData/vantiqo/$1"
}

plant_markers() {
  mkdir -p "$drive_c/victim/sub"
  for file in keep.txt vantiqo.exe UpdGUI.exe Licencja.txt data.db sub/deep.txt; do
    printf 'marker %s\n' "$file" >"$drive_c/victim/$file"
  done
  # A file of its own, not the template's.
  rm -f "$drive_c/windows/win.ini"
  printf '[marker]\nwin.ini=1\n' >"$drive_c/windows/win.ini"
}
marker_state() {
  (cd "$drive_c" && find victim windows/win.ini -printf '%p %y %s %T@\n' | sort &&
    find victim windows/win.ini -type f -exec sha256sum {} + | sort)
}

run_log_has() {  # TEXT (ASCII: the log is in the prefix's ANSI code page)
  find "$drive_c/ProgramData/vantiqo/Log" -type f -exec cat {} + 2>/dev/null | grep -qF "$1"
}

# The installation of a case, and its checks: markers, status, LINEs.
install_and_check() {  # LINE...
  marker_state >"$work/before.txt"
  timeout 180 wine "$cli" --email test@example.com --region Europe --groups "$groups" --accept-licence \
    --verbose --service-host "$address" >"$work/out.txt" 2>&1 </dev/null
  status=$?
  end_wine
  marker_state >"$work/after.txt"
  if cmp -s "$work/before.txt" "$work/after.txt"; then
    pass "$name: the marker tree is unchanged"
  else
    diff "$work/before.txt" "$work/after.txt" >&2
    fail "$name: the marker tree changed"
  fi
  if [ "$status" -eq "$expected" ]; then
    pass "$name: exit status $status"
  else
    tr -d '\r' <"$work/out.txt" | tail -n 40 >&2
    fail "$name: exit status $status, not $expected"
  fi
  for line in "$@"; do
    case "$line" in
      runlog:*) check "$name: the run log says ${line#runlog:}" run_log_has "${line#runlog:}" ;;
      file:*) check "$name: ${line#file:} is installed" test -f "$drive_c/${line#file:}" ;;
      *) check "$name: the output says $line" grep -qF "$line" "$work/out.txt" ;;
    esac
  done
}

# One case: a fresh prefix and data set, the hostile answer, the installation.
#   hostile_case NAME SERVE PLANT GROUPS STATUS LINE...
# SERVE and PLANT are shell functions (or "true"); SERVE edits the data set in
# $data and may set $faults, and $again names a function to run before a
# second installation. Each LINE must be in the output ("runlog:TEXT": in
# the run log, "file:PATH": a file below drive_c).
hostile_case() {
  name=$1 serve=$2 plant=$3 groups=$4 expected=$5
  shift 5
  printf 'case: %s\n' "$name"
  end_wine
  rm -rf "$WINEPREFIX" "$work/service"
  mkdir -p "$work/service"
  data="$work/service/data"
  if ! "$data_tool" --preset tiny --windows-programs "$programs" --out "$data" >"$work/data.log" 2>&1; then
    cat "$work/data.log" >&2
    fail "$name: the data set was not generated"
    return
  fi
  faults= again=
  "$serve"
  "$standin" start "$work/service" "$service" "$data_tool" >/dev/null || {
    fail "$name: the service did not start"
    return
  }
  # The service's start empties its fault file.
  printf '%s' "$faults" >"$work/service/faults.txt"
  address=$(cat "$work/service/address")
  fresh_prefix "$template" || {
    fail "$name: no prefix"
    return
  }
  drive_c="$WINEPREFIX/drive_c"
  make_quick_launch || {
    fail "$name: no quick launch folder"
    return
  }
  plant_markers
  "$plant"
  install_and_check "$@"
  # A case may install a second time over the first, e.g. from the download folder.
  if [ -n "$again" ]; then
    "$again"
    name="$name, again"
    install_and_check "$@"
  fi
  "$standin" stop "$work/service" >/dev/null 2>&1
}

zip_climbs() { licencja_row 'print $1, $2, "..\\..\\..\\windows\\win.ini", $4, ""'; }
wersja_climbs() { licencja_row 'print $1, $2, $3, "..\\..\\..\\windows\\win.ini", ""'; }
nazwa_climbs() { licencja_row 'print "..\\..\\..\\victim\\Licencja.txt", $2, $3, $4, ""'; }
group_climbs() { add_group '..\..\..\victim' 0; }
mandatory_climbs() { add_group '..\..\..\victim' 1; }
kept_digest() { licencja_row 'print $1, $2, $3, "0123456789ABCDEF0123456789ABCDEF", ""'; }
link_zip() { plant_link Licencja.zip windows/win.ini; }
link_kept() { plant_link Pobrane/0123456789ABCDEF0123456789ABCDEF victim/keep.txt; }
link_szablony() { plant_link Szablony victim/sub; }
link_akcje() { plant_link Data/Akcje victim; }
link_waluty() { plant_link Data/Waluty victim; }
refused_row='niedozwolonej nazwie : '
escaping='prowadzi poza jego katalog : '
partial='outcome: installed, but some files or groups failed (exit 8)'

hostile_case "an archive name climbing to win.ini" zip_climbs true none 8 \
  "${refused_row}Licencja.txt;" "failed program file: Licencja.txt" "$partial"
hostile_case "an archive digest that is a path" wersja_climbs true none 8 \
  "${refused_row}Licencja.txt;" "failed program file: Licencja.txt" "$partial"
hostile_case "an installed file name climbing into C:\\victim" nazwa_climbs true none 8 \
  "${refused_row}..\\..\\..\\victim\\Licencja.txt;" "failed program file: ..\\..\\..\\victim\\Licencja.txt"
hostile_case "a chosen group named C:\\victim" group_climbs true '..\..\..\victim' 8 \
  "failed group: ..\\..\\..\\victim" "runlog:o niedozwolonej nazwie : ..\\..\\..\\victim" "$partial"
hostile_case "a mandatory group named C:\\victim" mandatory_climbs true none 8 \
  "failed group: ..\\..\\..\\victim" "runlog:o niedozwolonej nazwie : ..\\..\\..\\victim"
md_differs() { licencja_row 'print $1, "0123456789ABCDEF0123456789ABCDEF", $3, $4, ""'; }
hostile_case "a file unlike its published digest" md_differs true none 8 \
  "Plik Licencja.txt nie zgadza si" "failed program file: Licencja.txt" "$partial"

# The same through links planted where the run writes.
hostile_case "the working copy linked to win.ini" true link_zip none 8 \
  "${escaping}Licencja.txt" "failed program file: Licencja.txt"
hostile_case "the kept archive linked to C:\\victim\\keep.txt" kept_digest link_kept none 8 \
  "${escaping}Licencja.txt" "failed program file: Licencja.txt"
hostile_case "Szablony linked to C:\\victim\\sub" true link_szablony none 8 \
  "${escaping}Szablony\\raport.htm" "failed program file: Szablony\\raport.htm"
hostile_case "a chosen group's folder linked to C:\\victim" true link_akcje Akcje 8 "failed group: Akcje"
hostile_case "the mandatory group's folder linked to C:\\victim" true link_waluty none 8 "failed group: Waluty"
link_data() { plant_link Data victim; }
hostile_case "the Data folder linked to C:\\victim" true link_data Akcje 8 "failed group: Akcje" \
  "failed group: Waluty"

# Trailing dots and blanks of a group name are dropped for its folder, as the
# sandbox does too.
pzu_group() { add_group 'PZU S.A.' 0; }
hostile_case "a group named PZU S.A." pzu_group true 'PZU S.A.' 0 "PZU S.A.: Finished (ok)" \
  "file:ProgramData/vantiqo/Data/PZU S.A/data.db"

# Entries Windows would write as another name or not at all are refused, and
# never end the walk: update.zip after dane.zip is still installed, also
# when the second installation restores dane.zip from the download folder.
dane_entries() {
  python3 - "$data/programs/dane.zip" <<'PY' || return 1
import sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    entries = [(i, z.read(i)) for i in z.infolist()]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for info, data in entries:
        z.writestr(info, data)
    for name in ("x<y.txt", "CON", "AUX.txt", "a.txt.", "Szablony./b.htm"):
        z.writestr(name, b"hostile")
PY
  digest=$(md5sum "$data/programs/dane.zip" | cut -c1-32 | tr a-f A-F)
  awk -F';' -v OFS=';' -v d="$digest" '$3 == "dane.zip" { $4 = d } { print }' "$data/files.txt" \
    >"$data/files.new" && mv "$data/files.new" "$data/files.txt"
  again=dane_again
}
dane_again() {
  rm -f "$drive_c/ProgramData/vantiqo/waluty.txt" "$drive_c/$install_dir/update.exe"
}
install_dir='Program Files/Ostrel/vantiqo'
entry_refused='pozycję archiwum spoza katalogu : '
if command -v python3 >/dev/null 2>&1; then
  hostile_case "archive entries Windows cannot write" dane_entries true none 0 \
    "${entry_refused}x<y.txt" "${entry_refused}CON" "${entry_refused}AUX.txt" "${entry_refused}a.txt." \
    "${entry_refused}Szablony./b.htm" "file:ProgramData/vantiqo/waluty.txt" "file:$install_dir/update.exe"
else
  echo "note: no python3, the archive entry case is left out"
fi

# The registration answer names the installation folder, and the run ends
# without a cookie, so nothing rewrites it; removal and SERVICE follow.
katalog() {
  printf 'Katalog;C:\\victim\\\nWersja;1\nPE;1\nNowa;tak\n' >>"$data/registration.txt"
  faults='register no-cookie 1
'
}
hostile_case "Katalog in the registration answer" katalog true none 3 \
  "rejestru należącą do instalacji : Katalog" "rejestru należącą do instalacji : Wersja"
value_of() { wine reg query 'HKLM\Software\Ostrel\vantiqo' /v "$1" 2>/dev/null | tr -d '\r'; }
check "the registration did not set Katalog" sh -c '! printf "%s" "$1" | grep -q victim' - "$(value_of Katalog)"
check "the registration wrote the service's own value" sh -c 'printf "%s" "$1" | grep -q tak' - "$(value_of Nowa)"
marker_state >"$work/before.txt"
timeout 120 wine "$cli" --uninstall --yes >"$work/uninstall.txt" 2>&1 </dev/null
timeout 120 wine "$cli" --service >"$work/service.txt" 2>&1 </dev/null
end_wine
marker_state >"$work/after.txt"
check "removal and SERVICE left the marker tree unchanged" cmp -s "$work/before.txt" "$work/after.txt"

if [ "$failures" -ne 0 ]; then
  echo "cli_hostile_e2e: $failures check(s) failed" >&2
  exit 1
fi
echo "cli_hostile_e2e: all checks passed"
