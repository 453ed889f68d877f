#!/usr/bin/env bash
# os_names.sh PROBE PREFIX COPY WINE_PREFIX_SCRIPT
# Sets each Windows version this Wine can pretend to be in a copy of the test prefix and checks the
# version, code and name the probe reports there. The name is expected by the product type the
# system reports (this Wine reports win7 as a server and win2008r2 as a workstation).
set -euo pipefail
probe=$1 prefix=$2 copy=$3 prefix_script=$4
"$prefix_script" clone "$prefix" "$copy"
export WINEPREFIX=$copy WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$copy"; }
trap cleanup EXIT
setsid wineserver -p </dev/null >/dev/null 2>&1 &
failures=0
while read -r setting version code workstation server; do
    wine reg add 'HKCU\Software\Wine' /v Version /d "$setting" /f >/dev/null 2>&1
    read -r got_version got_type got_code got_name < <(wine "$probe" </dev/null 2>/dev/null | tr -d '\r')
    expected=$server
    [ "$got_type" = 1 ] && expected=$workstation
    if [ "$got_version" = "$version" ] && [ "$got_code" = "$code" ] && [ "$got_name" = "$expected" ]; then
        echo "ok   $setting: $got_version type $got_type -> $got_code $got_name"
    else
        echo "FAIL $setting: expected $version $code $expected, got $got_version type $got_type -> $got_code $got_name"
        failures=$((failures + 1))
    fi
done <<'TABLE'
winxp64 5.2 1 winxp-sp2 win2003-sp2
win2003 5.2 1 winxp-sp2 win2003-sp2
vista 6.0 2 winvista-sp2 winlong-sp2
win2008 6.0 2 winvista-sp2 winlong-sp2
win7 6.1 3 win7-sp1 win2008R2-sp1
win2008r2 6.1 3 win7-sp1 win2008R2-sp1
win8 6.2 4 win8 win2012
win81 6.3 5 win81 win2012R2
win10 10.0 6 10.0 10.0
TABLE
exit $failures
