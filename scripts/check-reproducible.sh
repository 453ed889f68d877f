#!/usr/bin/env bash
# check-reproducible.sh RELEASE_BUILD_DIR
# Builds the release executable a second time from a copy of the same sources in another folder (another
# source path and another build path) and compares the two by SHA-256: first as linked, then each signed
# with the same throw-away key at the commit's time. Exits non-zero when they differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first_build=$(cd "$1" && pwd)
work=$root/build/reproducible
copy=$work/second/checkout
rm -rf "$work"
mkdir -p "$copy"

# The files of the working tree that git does not ignore, and the commit's time, which a copy without the
# repository's history could not read: the second build is given the first one's.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -xf - -C "$copy"
source_date=$(sed -n 's/^QUILL_SOURCE_DATE:[A-Z]*=//p' "$first_build/CMakeCache.txt")
[ -n "$source_date" ] || { echo "FAILED: $first_build has no QUILL_SOURCE_DATE"; exit 1; }

second_build=$copy/build/release
if ! SOURCE_DATE_EPOCH=$source_date cmake -S "$copy" --preset release >"$work/configure.log" 2>&1 ||
    ! cmake --build "$second_build" --target QuillOnlineSetup -j"$(nproc)" >"$work/build.log" 2>&1; then
    tail -n 40 "$work/configure.log" "$work/build.log"
    echo "FAILED: the second release build"
    exit 1
fi

# Compare what the linker made: a signed first build keeps it under unsigned/.
linked() {
    if [ -f "$1/installer/online/unsigned/QuillOnlineSetup.exe" ]; then
        echo "$1/installer/online/unsigned/QuillOnlineSetup.exe"
    else
        echo "$1/installer/online/QuillOnlineSetup.exe"
    fi
}
first=$(linked "$first_build")
second=$(linked "$second_build")
status=0
compare() {  # what, file 1, file 2
    local one two
    one=$(sha256sum "$2" | cut -d' ' -f1)
    two=$(sha256sum "$3" | cut -d' ' -f1)
    echo "$1: $one $2"
    echo "$1: $two $3"
    if [ "$one" != "$two" ]; then
        echo "FAILED: $1: the two builds differ"
        cmp -l "$2" "$3" | head -20 || true
        status=1
    fi
}
compare "release executable as linked" "$first" "$second"

# Signed the way the build signs, with one key and the commit's time, the two must stay identical.
openssl req -new -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Reproducibility check" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
for side in first second; do
    python3 "$root/scripts/sign-executable.py" --chain "$work/cert.pem" --key "$work/key.pem" \
        --time "$source_date" --description "Quillworks" --url "https://www.quill.example" \
        "${!side}" "$work/$side-signed.exe"
done
compare "release executable signed at the commit's time" "$work/first-signed.exe" "$work/second-signed.exe"
# What README.md tells a third party to do with a published executable: without its signature it is
# the executable as linked.
osslsigncode remove-signature -in "$work/first-signed.exe" -out "$work/first-signature-removed.exe" >/dev/null
compare "signed executable with its signature removed, against the linked one" "$work/first-signature-removed.exe" "$first"
[ $status -eq 0 ] && rm -rf "$work"
exit $status
