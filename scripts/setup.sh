#!/usr/bin/env bash
# Sets up a fresh Debian bookworm machine and builds Brevaro into ./build.
# Run it as the user who builds, root or not: it installs the missing apt packages as root itself, through
# sudo, or through su (asking for root's password) where sudo is not installed.
# Safe to run again: packages already present are not fetched, and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -v '^\s*#' scripts/packages.txt | grep -v '^\s*$')
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends"
    install+="$(printf ' %q' "${missing[@]}")"
    if [ "$(id -u)" -eq 0 ]; then
        bash -c "$install"
    elif command -v sudo >/dev/null 2>&1; then
        sudo bash -c "$install"
    elif command -v su >/dev/null 2>&1 && [ -t 0 ]; then
        echo "Installing the missing packages as root; su asks for root's password."
        su root -c "$install"
    else
        echo "These packages are missing, and installing them needs root:" >&2
        echo "    ${missing[*]}" >&2
        echo "Run this script as root, or install them as root and run it again:" >&2
        echo "    $install" >&2
        exit 1
    fi
fi

# juce_core embeds __DATE__, which would otherwise defeat the cache; BASEDIR lets build trees share it.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
