#!/usr/bin/env bash
# run-ui-test.sh --prefix READY_PREFIX --clone COPY [--dpi N] [--pagehost] [--scenario FILE]
#                [--screenshots DIR] -- COMMAND...
# Runs a Windows program that opens windows: in a copy of the test prefix with a wineserver of its
# own, on a private virtual display (at N DPI with --dpi), and (with --pagehost) with the page host listening and
# QUILL_PAGEHOST_PORT naming its port. Everything started here is stopped before it returns.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix= clone= pagehost=0 scenario= screenshots= dpi=
while [ $# -gt 0 ]; do
    case $1 in
    --prefix) prefix=$2; shift 2 ;;
    --clone) clone=$2; shift 2 ;;
    --pagehost) pagehost=1; shift ;;
    --dpi) dpi=$2; shift 2 ;;
    --scenario) scenario=$2; shift 2 ;;
    --screenshots) screenshots=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[ -n "$prefix" ] && [ -n "$clone" ] && [ $# -gt 0 ] || { echo "usage: see the head of $0" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid= host_pid=
cleanup() {
    WINEPREFIX=$clone wineserver -k >/dev/null 2>&1 || true
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $2 tenths of a second for file $1 to have content.
wait_for() {
    local i
    for ((i = 0; i < $2; i++)); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

bash "$root/scripts/wine-prefix.sh" clone "$prefix" "$clone" || exit 1
export WINEPREFIX=$clone WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
wait_for "$work/display" 100 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
# The virtual display has no window manager: windows the manager would own make every show and hide
# wait for its answer until Wine gives up (2 s each). Unmanaged windows need no answer.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
if [ -n "$dpi" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    export QUILL_TEST_DPI=$dpi
fi

if [ $pagehost -eq 1 ]; then
    args=(--port-file "$work/port" --lifetime 600 --drive-c "$clone/drive_c")
    [ -n "$scenario" ] && args+=(--scenario "$scenario")
    [ -n "$screenshots" ] && { rm -rf "$screenshots"; args+=(--screenshots "$screenshots"); }
    node "$here/pagehost.js" "${args[@]}" 2>"$work/pagehost.log" &
    host_pid=$!
    if ! wait_for "$work/port" 300; then
        echo "the page host did not start:" >&2
        cat "$work/pagehost.log" >&2
        exit 1
    fi
    export QUILL_PAGEHOST_PORT=$(cat "$work/port")
fi

out=$work/out
timeout 600 wine "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
if { [ $status -ne 0 ] || [ -n "${PH_TRACE:-}" ]; } && [ -s "$work/pagehost.log" ]; then
    echo "--- page host log"
    cat "$work/pagehost.log"
fi
exit $status
