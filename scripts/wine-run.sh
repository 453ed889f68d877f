#!/usr/bin/env bash
# Runs a Windows program under Wine with its output passed on through a file: a process the program
# leaves behind in the prefix (a console host, a detached child) must not keep the caller's pipes open,
# or ctest waits for it long after the program ended.
#
# Under heavy parallel load this Wine's loader now and then dies of a Unix signal while tearing a
# process down, after the program itself has finished. A crash of the Windows program ends with its
# exception code, never with a Unix signal, so the one case run again is narrow: a test program whose
# own report says every test passed, followed by a signal death of the loader. The second run's result
# is the result; the first is reported so the crash stays visible in the test log.
run_once() {
    wine "$@" </dev/null >"$out" 2>&1
    status=$?
    cat "$out"
}
passed_then_signalled() {
    [ "$status" -gt 128 ] && [ "$status" -lt 160 ] || return 1
    grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$out" || return 1
    ! grep -q '^\[  FAILED  \]' "$out"
}
out=$(mktemp)
run_once "$@"
if passed_then_signalled; then
    echo "wine-run: every test passed, then Wine died of signal $((status - 128)) on exit; running once more"
    run_once "$@"
fi
rm -f "$out"
exit $status
