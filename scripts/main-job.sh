#!/usr/bin/env bash
# The main job: builds the installer for the local test world and runs a silent installation under
# Wine in a fresh prefix, then prints its full 32-bit exit code and the log records it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake --preset testworld >build-main-configure.log 2>&1 || { cat build-main-configure.log; exit 1; }
rm -f build-main-configure.log
cmake --build --preset testworld -j"$(nproc)" >/dev/null
build=$root/build/testworld
prefix=$build/mainjob-prefix
echo "Creating a fresh Wine prefix in $prefix"
scripts/wine-prefix.sh setup "$prefix" "$build/prefix-setup.d" >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
site_pid=
if [ -x "$build/testworld/start-site.sh" ]; then
    site_pid=$("$build/testworld/start-site.sh")
fi
installer=$build/installer/online/QuillOnlineSetup.exe
work=$(mktemp -d)
cp "$installer" "$work/"
echo "Running: QuillOnlineSetup.exe /s $*"
code=$(cd "$work" && wine cmd /c "QuillOnlineSetup.exe /s $* & echo %ERRORLEVEL%" </dev/null | tr -d '\r' | tail -1)
[ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
log=$(find "$prefix/drive_c/users" -name qusched.log | head -1)
echo "---- log records ($log) ----"
[ -n "$log" ] && tr -d '\r' <"$log"
echo "---- exit code: $code ----"
scripts/wine-prefix.sh stop "$prefix"
rm -rf "$work"
