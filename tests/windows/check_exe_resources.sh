#!/bin/sh
# check_exe_resources.sh EXE VERSION [--window]
# Passes when the Windows executable EXE carries an icon, a VERSIONINFO whose
# file and product versions are VERSION (a.b.c.d) with a company and a
# description, and a manifest that asks for administrator rights, names
# Windows 10/11 as supported and sets no UTF-8 active code page. With
# --window, the windowed installer's also: the version 6 common controls and
# per-monitor DPI awareness (v2, then per monitor).
set -u

exe=${1:-}
version=${2:-}
window=${3:-}
windres=${WINDRES:-x86_64-w64-mingw32-windres}
if [ -z "$exe" ] || [ ! -f "$exe" ] || ! printf '%s' "$version" | grep -Eq '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$'; then
  echo "usage: check_exe_resources.sh EXE VERSION (VERSION as a.b.c.d)" >&2
  exit 2
fi
if ! rc=$("$windres" -i "$exe" -O rc 2>&1); then
  echo "check_exe_resources: $exe: no resources readable: $rc" >&2
  exit 1
fi

failed=0
need() {  # PATTERN WHAT
  if ! printf '%s\n' "$rc" | grep -Eq -- "$1"; then
    echo "check_exe_resources: $exe: $2" >&2
    failed=1
  fi
}
commas=$(printf '%s' "$version" | sed 's/\./, /g')
need '/\* RT_ICON \*/' "no icon"
need '/\* RT_GROUP_ICON \*/' "no icon group"
need "^ *FILEVERSION $commas\$" "FILEVERSION is not $version"
need "^ *PRODUCTVERSION $commas\$" "PRODUCTVERSION is not $version"
need "VALUE \"FileVersion\", \"$version\"" "no FileVersion text $version"
need "VALUE \"ProductVersion\", \"$version\"" "no ProductVersion text $version"
need 'VALUE "CompanyName", "[^"]+"' "no company name"
need 'VALUE "FileDescription", "[^"]+"' "no description"
need '/\* RT_MANIFEST \*/' "no manifest"
need 'requestedExecutionLevel level=""requireAdministrator""' "the manifest does not ask for administrator rights"
need 'supportedOS Id=""\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}""' "the manifest does not name Windows 10/11"
if printf '%s\n' "$rc" | grep -q '<activeCodePage'; then
  echo "check_exe_resources: $exe: the manifest sets an active code page" >&2
  failed=1
fi
what="icon, version $version, administrator manifest"
if [ "$window" = "--window" ]; then
  need 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""' "the manifest does not ask for the version 6 common controls"
  need '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor</dpiAwareness>' "the manifest does not ask for per-monitor DPI awareness (v2, then v1)"
  need '<dpiAware[^>]*>true/pm</dpiAware>' "the manifest has no per-monitor fallback for older Windows"
  what="$what, common controls 6, per-monitor DPI"
fi
[ "$failed" -eq 0 ] || exit 1
echo "check_exe_resources: $exe: $what"
