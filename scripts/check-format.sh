#!/usr/bin/env bash
# Checks, without changing anything, that every tracked C and C++ file is laid out as .clang-format says.
# Exits non-zero and names the files that drift; `clang-format -i <file>` puts one right.
# Uses Debian's clang-format (the package of that name); CLANG_FORMAT names another binary.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tool=${CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-format: $tool not found (Debian package clang-format)" >&2
    exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no tracked C/C++ files found" >&2
    exit 2
fi

drifting=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue  # deleted in the work tree, not yet in the index
    if ! "$tool" --dry-run --Werror "$f" >/dev/null 2>&1; then
        drifting+=("$f")
    fi
done

if [ "${#drifting[@]}" -gt 0 ]; then
    echo "check-format: ${#drifting[@]} of ${#files[@]} files drift from .clang-format ($("$tool" --version)):"
    printf '  %s\n' "${drifting[@]}"
    echo "check-format: see the changes with '$tool --dry-run <file>', apply them with '$tool -i <file>'"
    exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
