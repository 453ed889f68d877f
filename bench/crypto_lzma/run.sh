#!/bin/bash
# Side-by-side figures for the installer's digest and un-compression code under Wine against the native
# tools on the same files, in one run:
#   SHA-256 of a 256 MiB file: HashSHA256 (CryptoAPI) against sha256sum;
#   LZMA alone decoding of a 100 MiB package: the in-process decoder against xz --format=lzma -d.
# Ratios are native time / our time (1.0 = as fast, below 1 = slower). Our side is timed inside the
# process (Wine start-up excluded); each measurement is the best of RUNS.
#
# usage: bench/crypto_lzma/run.sh BUILD_DIR [RUNS]     (BUILD_DIR from `cmake --preset testworld -B ...`)
set -euo pipefail
build=$(realpath "$1")
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work="$build/bench/crypto_lzma"
mkdir -p "$work"

cmake --build "$build" --target quill_lzma quill_crypto quill_errors quill_share quill_lzma_sdk quill_ipc >/dev/null
libs=()
for target in quill_lzma quill_crypto quill_lzma_sdk quill_errors quill_share quill_ipc; do
    libs+=("$(find "$build/src" -name "lib$target.a" | head -1)")
done
exe="$work/bench_crypto_lzma.exe"
i686-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601 \
    -I"$source_dir/src/windows/common" -I"$source_dir/src/windows/common/crypto" -I"$source_dir/src/windows/common/lzma" \
    -I"$source_dir/src/windows/common/errors" -I"$source_dir/src/common/share" -I"$source_dir/bench/common" \
    "$here/bench_crypto_lzma.cpp" "${libs[@]}" "${libs[@]}" -o "$exe" -mconsole -static -static-libgcc \
    -static-libstdc++ -lwintrust -lcrypt32 -ladvapi32 -lwininet -lole32 -loleaut32

# Inputs: 256 MiB of pseudo-random bytes; a 100 MiB "package" of real program code and data (the shared
# libraries of this machine, in name order), compressed as the site serves packages.
big="$work/hash-256mib.bin"
[ -f "$big" ] || head -c $((256 << 20)) /dev/urandom >"$big"
package="$work/package-100mib.bin"
if [ ! -f "$package" ]; then
    (set +o pipefail; find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -print0 | sort -z |
        xargs -0 cat 2>/dev/null | head -c $((100 << 20)) >"$package")
fi
compressed="$work/package-100mib.lzma"
[ -f "$compressed" ] || xz --format=lzma --stdout -6 <"$package" >"$compressed"

prefix="$build/wineprefix"
[ -d "$prefix" ] || { echo "no prefix at $prefix: run the tests once first" >&2; exit 1; }
export WINEPREFIX="$prefix" WINEDEBUG=-all
wineserver -p10 >/dev/null 2>&1 || true
win() { echo "Z:${1//\//\\}"; }
ours() { wine "$exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
best() { sort -n | head -1; }
native_time() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }

ours hash "$(win "$big")" >/dev/null  # warm the page cache and the server

hash_native=$(for _ in $(seq "$runs"); do native_time sha256sum "$big"; done | best)
hash_lines=$(for _ in $(seq "$runs"); do ours hash "$(win "$big")"; done)
hash_ours=$(echo "$hash_lines" | field seconds | best)
[ "$(echo "$hash_lines" | field sha256 | head -1)" = "$(sha256sum "$big" | cut -d' ' -f1)" ] ||
    { echo "digest differs from sha256sum" >&2; exit 1; }

decode_native=$(for _ in $(seq "$runs"); do native_time sh -c "xz --format=lzma -d --stdout '$compressed' >'$work/xz.out'"; done | best)
cmp "$work/xz.out" "$package"
decode_lines=$(for _ in $(seq "$runs"); do rm -f "$work/ours.out"; ours decode "$(win "$compressed")" "$(win "$work/ours.out")"; done)
cmp "$work/ours.out" "$package"
decode_ours=$(echo "$decode_lines" | field seconds | best)

uncompress_lines=$(for _ in $(seq "$runs"); do
    mkdir -p "$work/dir"; rm -f "$work/dir/msi.tmp"; cp "$compressed" "$work/dir/package.msi"
    ours uncompress "$(win "$work/dir/package.msi")" "$(win "$work/dir")"
done)
cmp "$work/dir/package.msi" "$package"
uncompress_ours=$(echo "$uncompress_lines" | field seconds | best)

# Memory, in separate runs so that sampling does not disturb the timings: the largest anonymous resident
# size (RssAnon, private memory as the kernel counts it) of the Wine process, sampled every 10 ms from
# outside; Wine's own share is the same figure for hashing an empty file.
peak_private() {
    wine "$exe" "$@" </dev/null >/dev/null 2>&1 &
    local pid=$! peak=0 value
    while kill -0 "$pid" 2>/dev/null; do
        value=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$value" ] && [ "$value" -gt "$peak" ] && peak=$value
        sleep 0.01
    done
    wait "$pid" || true
    echo "scale=1; $peak / 1024" | bc -l
}
: >"$work/empty.bin"
base_peak=$(peak_private hash "$(win "$work/empty.bin")")
hash_peak=$(peak_private hash "$(win "$big")")
decode_peak=$(peak_private decode "$(win "$compressed")" "$(win "$work/ours.out")")
cp "$compressed" "$work/dir/package.msi"; rm -f "$work/dir/msi.tmp"
uncompress_peak=$(peak_private uncompress "$(win "$work/dir/package.msi")" "$(win "$work/dir")")

ratio() { echo "scale=2; $1 / $2" | bc -l; }
printf '%-46s %9s %9s %7s %16s\n' "measurement" "native s" "ours s" "ratio" "peak priv MiB"
printf '%-46s %9.3f %9.3f %7s %16s\n' "SHA-256 256 MiB: sha256sum / HashSHA256" "$hash_native" "$hash_ours" \
    "$(ratio "$hash_native" "$hash_ours")" "$hash_peak"
printf '%-46s %9.3f %9.3f %7s %16s\n' "LZMA 100 MiB: xz -d / decoder" "$decode_native" "$decode_ours" \
    "$(ratio "$decode_native" "$decode_ours")" "$decode_peak"
printf '%-46s %9.3f %9.3f %7s %16s\n' "LZMA 100 MiB: xz -d / ExtraUnCompression" "$decode_native" \
    "$uncompress_ours" "$(ratio "$decode_native" "$uncompress_ours")" "$uncompress_peak"
echo "peak priv MiB: largest RssAnon of the Wine process; Wine alone (hashing an empty file): $base_peak MiB"
echo "compressed package: $(stat -c %s "$compressed") bytes; runs: $runs (best of)"
