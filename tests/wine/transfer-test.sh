#!/usr/bin/env bash
# The Windows console program downloads through WinInet under Wine: from a
# loopback HTTP server directly, then through a loopback proxy that asks for
# a login (407) first: the proxy must get it, the server never, and nobody
# the password in clear. A wrong password fails with the proxy's answer.
#   transfer-test.sh CONSOLE_EXE BUILD_DIR
set -euo pipefail
console="$1" build="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"

fail() { echo "transfer-test: $*" >&2; exit 1; }
wine_run() { "$here/scripts/wine-run" "$@"; }

export KORVANE_WINEPREFIX="$build/wineprefix-transfer"
work="$build/transfer-test"
rm -rf "$work"
mkdir -p "$work/direct" "$work/proxied"
head -c 300000 /dev/urandom >"$work/file.bin"

coproc servers { exec /usr/bin/python3 "$here/tests/wine/http-servers.py" "$work/file.bin" "$work/proxy.log"; }
trap 'kill "$servers_PID" 2>/dev/null || true' EXIT
read -r origin proxy <&"${servers[0]}" || fail "the loopback servers did not start"
url="http://127.0.0.1:$origin/file.bin"
winpath() { echo "Z:${1//\//\\}"; }

# A run that failed half-way may have left its proxy in the settings.
wine_run "$console" proxy --system >/dev/null 2>&1 || fail "the proxy could not be cleared"
wine_run "$console" transfer get "$url" --to "$(winpath "$work/direct")" >"$work/direct.out" 2>"$work/direct.err" ||
  fail "direct download failed: $(tr -d '\r' <"$work/direct.err")"
cmp -s "$work/file.bin" "$work/direct/file.bin" || fail "the direct download differs from the served file"
echo "transfer-test: direct download through WinInet is whole"

set_proxy() {  # set_proxy PASSWORD
  echo "$1" | wine_run "$console" proxy --address 127.0.0.1 --port "$proxy" --user agent --password-stdin \
    >"$work/proxy.out" 2>&1 || fail "the proxy could not be set: $(tr -d '\r' <"$work/proxy.out")"
}
set_proxy hunter2
wine_run "$console" transfer get "$url" --to "$(winpath "$work/proxied")" >"$work/proxied.out" 2>"$work/proxied.err" ||
  fail "download through the proxy failed: $(tr -d '\r' <"$work/proxied.err")"
cmp -s "$work/file.bin" "$work/proxied/file.bin" || fail "the proxied download differs from the served file"
log="$(cat "$work/proxy.log")"
[[ "$log" == *"proxy-authorization: Basic YWdlbnQ6aHVudGVyMg=="* ]] || fail "the proxy got no login: $log"
[[ "$log" != *"authorization: sent"* ]] || fail "the request carried credentials for the server: $log"
[[ "$log" != *hunter2* && "$log" != *"agent:"* ]] || fail "the login went out in clear: $log"
echo "transfer-test: the download went through the proxy with its login; no credentials reached the server"

set_proxy wrong
status=0
wine_run "$console" transfer get "$url" --to "$(winpath "$work/refused")" >"$work/refused.out" 2>"$work/refused.err" ||
  status=$?
wine_run "$console" proxy --system >/dev/null 2>&1 || true
refused="$(tr -d '\r' <"$work/refused.err")"
[ "$status" -ne 0 ] || fail "a download the proxy refused counted as done"
[[ "$refused" == *407* ]] || fail "the failure does not give the proxy's answer: $refused"
[ ! -e "$work/refused/file.bin" ] || fail "a refused download left a file"
echo "transfer-test: a wrong proxy password fails with the proxy's answer"
