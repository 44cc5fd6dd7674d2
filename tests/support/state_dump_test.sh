#!/bin/sh
# vq_state_dump against small files made here: registry exports as Windows
# (UTF-16, continued hex lines) and the sandbox (UTF-8) write them, and
# settings stores with and without the store key.
#   state_dump_test.sh STATE_DUMP
set -u
dump="${1:?usage: state_dump_test.sh STATE_DUMP}"
work=$(mktemp -d "${TMPDIR:-/tmp}/vq-state-dump.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # WHAT EXPECTED_FILE ACTUAL_FILE
  if diff -u "$2" "$3" >&2; then printf 'ok: %s\n' "$1"; else
    printf 'FAILED: %s\n' "$1" >&2
    failures=$((failures + 1))
  fi
}
fails() {  # WHAT COMMAND...
  what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    printf 'FAILED: %s\n' "$what" >&2
    failures=$((failures + 1))
  else printf 'ok: %s\n' "$what"; fi
}

# One key in both forms; names and keys differ in case only.
cat >"$work/utf8.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Ostrel]
"Time"="9:05:33 PM"
"Path"="C:\\Program Files\\Ostrel\\"
@="q\"x"
"Count"=dword:0000001e

[HKEY_CURRENT_USER\Software\Ostrel\Empty]

EOF
# As Windows' "reg export" writes it: UTF-16LE after its byte-order mark, CR LF.
# shellcheck disable=SC1003 # a final backslash continues hex data
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_CURRENT_USER\Software\OSTREL]' \
  '"Count"=dword:0000001e' '"path"="C:\\Program Files\\Ostrel\\"' '"Time"="11:48:02 PM"' '@="q\"x"' \
  '"Big"=hex(b):01,00,00,00,00,00,00,00' '"Expand"=hex(2):41,00,42,00,\' '  00,00' \
  '"Multi"=hex(7):41,00,00,00,42,00,00,00,00,00' '"Raw"=hex:01,02,\' '  03' '' \
  '[HKEY_CURRENT_USER\Software\Ostrel\empty]' '' | iconv -f UTF-8 -t UTF-16LE >"$work/utf16le"
{ printf '\377\376' && cat "$work/utf16le"; } >"$work/utf16.reg"
key='HKEY_CURRENT_USER\SOFTWARE\OSTREL'
tab=$(printf '\t')
cat >"$work/expected.txt" <<EOF
$key
$key$tab@${tab}REG_SZ${tab}q"x
$key${tab}BIG${tab}REG_QWORD${tab}1
$key${tab}COUNT${tab}REG_DWORD${tab}30
$key${tab}EXPAND${tab}REG_EXPAND_SZ${tab}AB
$key${tab}MULTI${tab}REG_MULTI_SZ${tab}A\\0B
$key${tab}PATH${tab}REG_SZ${tab}C:\\\\Program Files\\\\Ostrel\\\\
$key${tab}RAW${tab}REG_BINARY${tab}010203
$key${tab}TIME${tab}REG_SZ${tab}#:#:# PM
$key\\EMPTY
EOF
"$dump" reg "$work/utf16.reg" --moment "$key" Time >"$work/utf16.txt"
expect "a UTF-16 export: every type, continued lines, a moment" "$work/expected.txt" "$work/utf16.txt"
grep -v 'BIG\|EXPAND\|MULTI\|RAW' "$work/expected.txt" >"$work/expected8.txt"
"$dump" reg "$work/utf8.reg" --moment "$key" time >"$work/utf8.txt"
expect "a UTF-8 export of the same key, in another order and case" "$work/expected8.txt" "$work/utf8.txt"
fails "a moment that names no value is refused" "$dump" reg "$work/utf8.reg" --moment "$key" Date
printf 'not an export\n' >"$work/bad.reg"
fails "a file that is no export is refused" "$dump" reg "$work/bad.reg"

# Stores: keyed with MD5Hex of the store password, and plain.
password=${VANTIQO_STORE_PASSWORD:-'k!@w72QM8hyn3@*9tb*!+*+pxwQHbnm'}
store_key=$(printf '%s' "$password" | md5sum | cut -c1-32 | tr a-f A-F)
rows="CREATE TABLE Pobrane ([NRId] INTEGER PRIMARY KEY, [Plik] varchar(50), [Godz] varchar(12));
INSERT INTO Pobrane (Plik, Godz) VALUES ('a.zip', '9:05:33 PM'), (NULL, '10:00:00 PM');"
sqlcipher "$work/keyed.db" "PRAGMA key='$store_key'; $rows" >/dev/null
sqlcipher "$work/plain.db" "$rows" >/dev/null
for kind in keyed plain; do
  answer=no
  [ "$kind" = keyed ] && answer=yes
  cat >"$work/expected-$kind.txt" <<EOF
keyed: $answer
schema${tab}table${tab}Pobrane${tab}CREATE TABLE Pobrane ([NRId] INTEGER PRIMARY KEY, [Plik] varchar(50), [Godz] varchar(12))
Pobrane${tab}NRId=1${tab}Plik='a.zip'${tab}Godz='#:#:# PM'
Pobrane${tab}NRId=2${tab}Plik=NULL${tab}Godz='#:#:# PM'
rows${tab}Pobrane${tab}2
EOF
  "$dump" store "$work/$kind.db" --moment Pobrane.Godz >"$work/$kind.txt"
  expect "a $kind store's rows" "$work/expected-$kind.txt" "$work/$kind.txt"
done
fails "a moment that names no column is refused" "$dump" store "$work/plain.db" --moment Pobrane.Data
sqlcipher "$work/other.db" "PRAGMA key='another key'; $rows" >/dev/null
fails "a store keyed otherwise is not read" "$dump" store "$work/other.db"

[ "$failures" -eq 0 ] || exit 1
