#!/usr/bin/env bash
# Runs a Windows program under Wine with its output passed on through a file: a process the program
# leaves behind in the prefix (a console host, a detached child) must not keep the caller's pipes open,
# or ctest waits for it long after the program ended.
out=$(mktemp)
wine "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status
