# shellcheck shell=sh
# Shell functions of the end-to-end scripts under Wine; sourced, not run.
# They use $work (the run's scratch folder) and the exported WINEPREFIX;
# make_quick_launch sets appdata and quick_launch.
# shellcheck disable=SC2154 # work is the sourcing script's

# Checks print "ok" or "FAILED" and count the failures.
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

# Ends the prefix's Wine server, which the updater service keeps alive.
end_wine() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
}

# A fresh prefix at WINEPREFIX copied from a template (cmake/wine-template) as
# cmake/wine-run copies one: real copies of every file a run may write, hard
# links to Wine's own libraries only. Wine's menu builder goes off, so no menu
# entry of the installed shortcuts lands in the build machine's home folder.
# The sourcing scripts live in tests/windows; found once, before any cd.
wine_run_script="$(cd "$(dirname "$0")/../.." && pwd)/cmake/wine-run"
fresh_prefix() {  # TEMPLATE
  "$wine_run_script" --copy-prefix "$1" "$WINEPREFIX" || return 1
  case ";${WINEDLLOVERRIDES:-};" in
    *";winemenubuilder.exe=d;"*) ;;
    *) WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d" ;;
  esac
  export WINEDLLOVERRIDES
}

# A Windows profile has a per-user quick launch folder; a new Wine prefix does
# not. Makes it and sets quick_launch to its path below drive_c.
make_quick_launch() {
  appdata=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v AppData \
    2>/dev/null | tr -d '\r' | sed -n 's/^ *AppData *REG_SZ *//p')
  case "$appdata" in
    [Cc]:\\*) ;;
    "")
      echo "${0##*/}: the prefix names no AppData folder" >&2
      return 1
      ;;
    *)
      echo "${0##*/}: AppData is not on drive C: $appdata" >&2
      return 1
      ;;
  esac
  quick_launch="$(printf '%s' "${appdata#???}" | tr '\134' /)/Microsoft/Internet Explorer/Quick Launch"
  mkdir -p "$WINEPREFIX/drive_c/$quick_launch"
}

# A registry key exported as UTF-8 text into $work/NAME.txt (and Wine's own
# UTF-16 export in $work/NAME.reg); fails when the key is missing.
export_key() {  # KEY NAME
  rm -f "$work/$2.reg" "$work/$2.txt"
  wine reg export "$1" "$(winepath -w "$work/$2.reg" 2>/dev/null)" /y >/dev/null 2>&1 &&
    [ -f "$work/$2.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/$2.reg" | tr -d '\r' >"$work/$2.txt"
}

# What the system's link reader (lnkinfo) reads in a .lnk file.
link_info() {  # FILE
  lnkinfo "$1" 2>/dev/null | tr -d '\r'
}
