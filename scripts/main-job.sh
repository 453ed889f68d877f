#!/usr/bin/env bash
# The main job: builds the installer for the local test world and runs a silent installation from the
# local distribution site under Wine in a fresh prefix, then prints what happened: the requests the
# site answered, the installer's log records, the pings and the full 32-bit exit code.
#   main-job.sh [--interactive [--lang xx]] [installer arguments...]
# --interactive plays the user through the HTML screens on a virtual display (the page host) and keeps
# a screenshot of every page in build/testworld/artifacts/main-job-<lang>; --lang takes the page set's
# eleven languages (en, de, es, fr, it, ja, ko, pt_BR, sv, zh_CN, zh_TW, or "pt-BR", "zh-CN").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
mkdir -p build
cmake --preset testworld >build/main-configure.log 2>&1 || { cat build/main-configure.log; exit 1; }
cmake --build --preset testworld -j"$(nproc)" >build/main-build.log 2>&1 || { tail -40 build/main-build.log; exit 1; }
build=$root/build/testworld
echo "Creating a fresh Wine prefix in $build/mainjob-prefix"
scripts/wine-prefix.sh setup "$build/mainjob-prefix" "$build/prefix-setup.d" >/dev/null
trap 'scripts/wine-prefix.sh stop "$build/mainjob-prefix"' EXIT
python3 scripts/main_job.py "$build" "$@"
