#!/usr/bin/env bash
# Checks the layout of the sources, builds both builds and runs every test: the host build natively
# (ASan/UBSan), the Windows build and the test world under Wine. A warning fails a build (see
# cmake/QuillWarnings.cmake). Exits non-zero when anything fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
bash scripts/install-deps.sh || exit 1

status=0
passed=0
failed=0
summary() {  # reads a ctest log and adds its counts
    local line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
    if [ -n "$line" ]; then
        local bad total
        bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
        total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
}
run_suite() {  # name, configure args...
    local name=$1; shift
    echo "=== $name: configure and build"
    if ! cmake "$@" >"build/$name-configure.log" 2>&1; then
        cat "build/$name-configure.log"; echo "=== $name: configure FAILED"; status=1; return
    fi
    local dir
    dir=$(sed -n 's/^-- Build files have been written to: //p' "build/$name-configure.log" | tail -1)
    if ! cmake --build "$dir" -j"$jobs" >"build/$name-build.log" 2>&1; then
        tail -60 "build/$name-build.log"; echo "=== $name: build FAILED"; status=1; return
    fi
    echo "=== $name: tests"
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 900 2>&1 | tee "build/$name-ctest.log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    summary "build/$name-ctest.log"
}
mkdir -p build
# The layout gate: every tracked C/C++ file as .clang-format says (check only, it changes nothing).
echo "=== format: check"
if bash scripts/check-format.sh; then
    passed=$((passed + 1))
else
    echo "=== format: FAILED (the files above drift from .clang-format)"
    failed=$((failed + 1)); status=1
fi
run_suite host --preset host
run_suite testworld --preset testworld
if [ -f fuzz/CMakeLists.txt ]; then
    run_suite fuzz --preset host -B build/fuzz -DQUILL_BUILD_FUZZERS=ON -DQUILL_BUILD_TESTS=OFF
fi
# The release build: the product as the maker ships it, checked for test-world hooks and non-system
# imports.
echo "=== release: configure, build and check"
if cmake --preset release >build/release-configure.log 2>&1 &&
    cmake --build build/release -j"$jobs" >build/release-build.log 2>&1; then
    if python3 scripts/check-release.py build/release/installer/online/QuillOnlineSetup.exe; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1)); status=1
    fi
else
    tail -60 build/release-build.log build/release-configure.log; echo "=== release: build FAILED"
    failed=$((failed + 1)); status=1
fi
# Reproducible: the same sources built again in another folder give the same bytes, linked and signed.
if [ -f build/release/installer/online/QuillOnlineSetup.exe ]; then
    echo "=== release: a second build in another folder, compared"
    if bash scripts/check-reproducible.sh build/release; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1)); status=1
    fi
fi
echo "tests: $passed passed, $failed failed"
exit $status
