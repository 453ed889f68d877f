#!/usr/bin/env bash
# wine-prefix.sh setup PREFIX [REGDIR]  - a fresh win64 prefix set to Windows 10, .reg files of REGDIR
#                                          imported, and its wineserver left running for the test run.
# wine-prefix.sh clone PREFIX COPY       - a copy of a ready prefix for one scenario.
# wine-prefix.sh stop PREFIX             - ends the prefix's wineserver.
set -euo pipefail
cmd=$1 prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
case $cmd in
setup)
    regdir=${3:-}
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"  # wineboot fails silently without the parent
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
    # No engine-install prompt, whatever environment a program is started from: the .NET loader and
    # the HTML engine are disabled in the prefix itself.
    for dll in mscoree mshtml; do
        wine reg add 'HKCU\Software\Wine\DllOverrides' /v $dll /d '' /f >/dev/null 2>&1
    done
    if [ -n "$regdir" ] && [ -d "$regdir" ]; then
        for reg in "$regdir"/*.reg; do
            [ -e "$reg" ] || continue
            wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
        done
    fi
    wineserver -w
    # A copy taken while nothing runs, for scenarios that need a prefix no test has touched.
    rm -rf "$prefix.pristine"
    cp -a "$prefix" "$prefix.pristine"
    # Keep one server warm; detach it from our output or ctest waits for it.
    setsid wineserver -p </dev/null >/dev/null 2>&1 &
    setsid wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    echo "prefix ready: $prefix"
    ;;
clone)
    copy=$3
    rm -rf "$copy"
    # The system DLL folders are nine tenths of a prefix and nothing writes into them after set-up:
    # they are hard-linked, everything else (registry files above all) is copied.
    rsync -a --exclude=/drive_c/windows/system32 --exclude=/drive_c/windows/syswow64 "$prefix.pristine/" "$copy/"
    for folder in drive_c/windows/system32 drive_c/windows/syswow64; do
        if [ -d "$prefix.pristine/$folder" ]; then
            cp -al "$prefix.pristine/$folder" "$copy/$folder"
        fi
    done
    ;;
stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
*) echo "usage: $0 setup|clone|stop PREFIX ..." >&2; exit 2 ;;
esac
