#!/usr/bin/env bash
# check-release.sh SOURCE_DIR RELEASE_BUILD_DIR TEST_ENGINE_LIBRARY
# Builds the release configuration's HTML engine and installer and checks that neither carries the
# page-host engine (its code or its setting's name), which the test build's engine library must have.
set -uo pipefail
source_dir=$1 build_dir=$2 test_library=$3
nm=i686-w64-mingw32-nm
marker=QUILL_PAGEHOST_PORT

fail() { echo "FAILED: $*"; exit 1; }
# Whole listings first: with pipefail, grep -q closing a pipe early would read as a failure.
has_text() { local listing; listing=$( (strings -a "$1"; strings -a -el "$1") 2>/dev/null); grep -q "$2" <<<"$listing"; }
has_symbol() { local listing; listing=$($nm -C "$1" 2>/dev/null); grep -q "$2" <<<"$listing"; }

# The control: the test build's engine has all three, so the checks below can see them.
has_text "$test_library" "$marker" || fail "the test build's engine has no $marker"
has_symbol "$test_library" "ui::PageHostEngine" || fail "the test build's engine has no page-host code"
has_text "$test_library" "QuillPageHostEvents" || fail "the test build's engine has no page-host window class"

cmake -S "$source_dir" --preset release -B "$build_dir" >"$build_dir.configure.log" 2>&1 ||
    { cat "$build_dir.configure.log"; fail "release configure"; }
cmake --build "$build_dir" --target quill_html_engine QuillOnlineSetup -j4 >"$build_dir.build.log" 2>&1 ||
    { tail -40 "$build_dir.build.log"; fail "release build"; }

library=$(find "$build_dir" -name libquill_html_engine.a | head -1)
executable=$(find "$build_dir" -name QuillOnlineSetup.exe | head -1)
[ -n "$library" ] && [ -n "$executable" ] || fail "release artifacts not found"
checked=0
for artifact in "$library" "$executable"; do
    if has_text "$artifact" "$marker"; then fail "$artifact names $marker"; fi
    if has_symbol "$artifact" "PageHost"; then fail "$artifact has page-host symbols"; fi
    if has_text "$artifact" "QuillPageHostEvents"; then fail "$artifact has the page host's window class"; fi
    checked=$((checked + 1))
done
echo "release artifacts without a page-host engine: $checked of 2 ($library, $executable)"
