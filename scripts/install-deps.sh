#!/usr/bin/env bash
# Installs what the builds and tests need from Debian's packages. Quick when all is there already.
set -euo pipefail
packages=(
    cmake ninja-build clang libclang-rt-14-dev python3 rsync file
    mingw-w64 gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    libz-mingw-w64-dev zlib1g-dev lzma-dev googletest
    wine wine64 wine32:i386 libwine libwine:i386
    wixl msitools osslsigncode openssl lzma-alone xz-utils
    xvfb xauth xdotool aria2 fonts-wqy-zenhei
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
