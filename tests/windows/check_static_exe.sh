#!/bin/sh
# check_static_exe.sh EXE [MAX_BYTES]
# Passes when EXE is a stripped 64-bit Windows executable that imports only
# Windows' own DLLs (no compiler runtime, no OpenSSL, curl, zlib ... DLL left
# to ship beside it) and is at most MAX_BYTES (default 4 MB) long.
set -u

exe=${1:-}
max=${2:-$((4 * 1024 * 1024))}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

if [ -z "$exe" ] || [ ! -f "$exe" ]; then
  echo "usage: check_static_exe.sh EXE [MAX_BYTES] (no file \"$exe\")" >&2
  exit 2
fi
if ! command -v "$objdump" >/dev/null 2>&1; then
  echo "check_static_exe: $objdump not found" >&2
  exit 2
fi
if ! headers=$("$objdump" -p "$exe" 2>&1); then
  echo "check_static_exe: $exe: not readable as a Windows executable: $headers" >&2
  exit 1
fi

failed=0
fail() {
  echo "check_static_exe: $exe: $*" >&2
  failed=1
}

printf '%s\n' "$headers" | grep -q 'file format pei-x86-64' || fail "not a 64-bit Windows executable"
# An unstripped file would make the size bound meaningless.
printf '%s\n' "$headers" | grep -q 'symbols stripped' || fail "carries a symbol table (not stripped)"
if "$objdump" -h "$exe" | grep -q ' \.debug_'; then fail "carries debug sections"; fi

# The DLLs a Windows 10 installation has in System32 and that a mingw-w64
# build may import; anything else would have to be shipped with the file.
system_dll='^(kernel32|kernelbase|ntdll|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|winspool\.drv|ws2_32|wsock32|mswsock|crypt32|bcrypt|ncrypt|secur32|sspicli|iphlpapi|netapi32|userenv|version|rpcrt4|wldap32|normaliz|dnsapi|winhttp|wininet|psapi|dbghelp|setupapi|cfgmgr32|wtsapi32|winmm|imm32|uxtheme|dwmapi|shcore|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$|^winspool\.drv$'
imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -z "$imports" ]; then fail "imports no DLL at all (not a linked Windows program?)"; fi
for dll in $imports; do
  lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
  if ! printf '%s\n' "$lower" | grep -Eq "$system_dll"; then fail "imports $dll, which is not part of Windows"; fi
done

size=$(wc -c <"$exe" | tr -d ' ')
if [ "$size" -gt "$max" ]; then fail "$size bytes, over the bound of $max"; fi

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "check_static_exe: $exe: $size bytes, imports only $(echo $imports | tr ' ' ',')"
exit 0
