#!/usr/bin/env bash
# Installs what the builds and tests need from Debian's packages. Quick when all is there already.
set -euo pipefail
packages=(
    cmake ninja-build clang clang-format libclang-rt-14-dev python3 rsync file
    mingw-w64 gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    libz-mingw-w64-dev zlib1g-dev lzma-dev googletest
    wine wine64 wine32:i386 libwine libwine:i386
    wixl msitools osslsigncode openssl lzma-alone xz-utils
    xvfb xauth xdotool aria2 curl time
    squid apache2-utils
    nodejs chromium fonts-wqy-zenhei
    fonts-wqy-microhei  # the CJK outline font of testworld/prefix/cjk-fonts.reg
    apache2 lighttpd  # the other web servers of scenarios.other_servers
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Debian's nodejs comes without npm; other builds of nodejs carry their own.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages, pinned by the lock file of the folder that uses them; reinstalled when the lock changes.
root=$(cd "$(dirname "$0")/.." && pwd)
for folder in tests/windows/html_ui/pages testworld/pagehost; do
    if ! cmp -s "$root/$folder/package-lock.json" "$root/$folder/node_modules/.quill-lock"; then
        echo "npm ci in $folder"
        (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error &&
            cp package-lock.json node_modules/.quill-lock)
    fi
done
