#!/usr/bin/env bash
# Installs what the builds and tests need from Debian's packages. Quick when all is there already.
set -euo pipefail
packages=(
    cmake ninja-build clang libclang-rt-14-dev python3 rsync file
    mingw-w64 gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    libz-mingw-w64-dev zlib1g-dev lzma-dev googletest
    wine wine64 wine32:i386 libwine libwine:i386
    wixl msitools osslsigncode openssl lzma-alone xz-utils
    xvfb xauth xdotool aria2
    nodejs chromium
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Debian's nodejs comes without npm; a nodejs from elsewhere brings its own and conflicts with it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The page host's driver for the browser, pinned by its lock file; nothing is fetched at test time.
pagehost=$(cd "$(dirname "$0")/../testworld/pagehost" && pwd)
if [ ! -f "$pagehost/node_modules/.package-lock.json" ] || ! cmp -s "$pagehost/package-lock.json" "$pagehost/node_modules/.package-lock.json.installed"; then
    (cd "$pagehost" && npm ci --no-audit --no-fund --loglevel=error) || exit 1
    cp "$pagehost/package-lock.json" "$pagehost/node_modules/.package-lock.json.installed"
fi
