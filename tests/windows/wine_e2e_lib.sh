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

# The start every end-to-end script shares: its six arguments (CLI_EXE
# PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT), Wine (exit 77
# without it), the prefix template, Wine's settings, and the scratch folder
# $work holding WINEPREFIX, removed on exit with the stand-in service of
# $work/service stopped and the Wine server ended.
begin_e2e() {  # NAME ARGS...
  e2e_name=$1
  shift
  [ "$#" -eq 6 ] || {
    echo "usage: $e2e_name.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT" >&2
    exit 2
  }
  cli=$1 programs=$2 service=$3 data_tool=$4 template=$5 standin=$6
  command -v wine >/dev/null 2>&1 || {
    echo "no wine: skipped"
    exit 77
  }
  [ -f "$template/system.reg" ] || {
    echo "$e2e_name: no Wine prefix template at $template" >&2
    exit 1
  }
  WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEDEBUG WINEDLLOVERRIDES
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantiqo-$e2e_name.XXXXXX")
  WINEPREFIX="$work/prefix"
  export WINEPREFIX
  trap end_e2e EXIT
  trap 'exit 1' INT TERM HUP
}
end_e2e() {
  "$standin" stop "$work/service" >/dev/null 2>&1
  end_wine
  rm -rf "$work"
}

# The tiny data set carrying the Windows programs, served on loopback by the
# stand-in service from $work/service (it serves the data set found in its
# folder rather than generating its own); sets address.
serve_tiny_data_set() {
  mkdir -p "$work/service"
  if ! "$data_tool" --preset tiny --windows-programs "$programs" --out "$work/service/data" \
    >"$work/data.log" 2>&1; then
    cat "$work/data.log" >&2
    echo "$e2e_name: the data set was not generated" >&2
    exit 1
  fi
  "$standin" start "$work/service" "$service" "$data_tool" >/dev/null || exit 1
  address=$(cat "$work/service/address")
}
