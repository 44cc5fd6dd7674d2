#!/bin/sh
# An installation by vantiqo_install_cli.exe under Wine over an earlier
# installation's proxy settings ("PE" = "1"), with the Windows proxy switched
# on in its per-protocol form: every request of the run, the downloader's
# too, goes through the proxy its "http=" entry names. The Linux stand-in
# answers proxy-form requests and records their targets, so it plays the
# proxy; the service's own name resolves nowhere.
#   cli_proxy_e2e.sh CLI_EXE PROGRAMS_DIR SERVICE DATA_TOOL TEMPLATE STANDIN_SCRIPT
# Arguments as for cli_install_e2e.sh. Exit 77 (skipped) without Wine.
set -u
# shellcheck source=tests/windows/wine_e2e_lib.sh
. "$(dirname "$0")/wine_e2e_lib.sh"
begin_e2e cli_proxy_e2e "$@"
serve_tiny_data_set
proxy_port=${address##*:}
record="$work/service/record.jsonl"
fresh_prefix "$template" || exit 1

app='HKLM\Software\Ostrel\vantiqo'
internet='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
# The earlier installation's proxy is dead; Windows' HTTP entry is the way out,
# its other entries lead nowhere.
prepare_registry() {
  wine reg add "$app" /v PE /t REG_SZ /d 1 /f >/dev/null 2>&1 &&
    wine reg add "$app" /v PA /t REG_SZ /d old-proxy.invalid /f >/dev/null 2>&1 &&
    wine reg add "$app" /v PP /t REG_SZ /d 9 /f >/dev/null 2>&1 &&
    wine reg add "$internet" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null 2>&1 &&
    wine reg add "$internet" /v ProxyServer /t REG_SZ \
      /d "socks=127.0.0.1:9; https=127.0.0.1:9; HTTP=127.0.0.1:$proxy_port" /f >/dev/null 2>&1
}
if ! prepare_registry; then
  echo "cli_proxy_e2e: the registry could not be prepared" >&2
  exit 1
fi

echo "installing through the proxy on port $proxy_port under Wine"
timeout 120 wine "$cli" --email test@example.com --retype test@example.com --region Europe \
  --groups PL_Fund_01 --accept-licence --service-host vantiqo-service.invalid >"$work/install.log" 2>&1 </dev/null
status=$?
check "the installation exited with 0 (it was $status)" test "$status" -eq 0
check "the installation reports success" grep -q "outcome: installation successful" "$work/install.log"
check "the group's data store was built" \
  test -n "$(find "$WINEPREFIX/drive_c" -ipath "$WINEPREFIX/drive_c/ProgramData/vantiqo/Data/PL_Fund_01/data.db")"
machine_value_is() {  # VALUE_NAME TEXT
  wine reg query "$app" /v "$1" 2>/dev/null | tr -d '\r' | grep -Eq "^ +$1 +REG_SZ +$2\$"
}
check "PA holds the proxy of the HTTP entry" machine_value_is PA '127\.0\.0\.1'
check "PP holds the port of the HTTP entry" machine_value_is PP "$proxy_port"
requests=$(grep -c . "$record" 2>/dev/null)
check "the proxy saw the run's requests ($requests)" test "${requests:-0}" -gt 0
check "every request came in proxy form for the service's name" \
  test "$(grep -c '"path":"http://vantiqo-service\.invalid/Mody/VQ/' "$record")" -eq "${requests:-0}"
check "the downloader's data archive came through the proxy" grep -q 'get_zip_dane_pro\.php' "$record"

if [ "$failures" -ne 0 ]; then
  echo "cli_proxy_e2e: $failures check(s) failed; the installer's output:" >&2
  cat "$work/install.log" >&2
  exit 1
fi
echo "cli_proxy_e2e: all checks passed"
