#!/usr/bin/env bash
# Installs the Debian 12 packages the build, tests and run scripts need.
# Safe to run repeatedly: it only touches apt when something is missing.
set -euo pipefail

packages=(
    build-essential g++ cmake ninja-build pkg-config ccache
    libgtest-dev libbenchmark-dev
    juce-modules-source
    libjack-jackd2-dev libasound2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev
    libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    # System fonts for the characters the embedded fonts lack (symbols, CJK),
    # found through fontconfig; the font tests draw with them.
    fonts-noto-cjk
    libpng-dev libjpeg-dev zlib1g-dev
    xvfb xauth
    # A JACK server with its dummy driver plays the program without a sound
    # card; the tests start a private one.
    jackd2
    # Real pointer and key input for the tests that drive the running program.
    xdotool
    # A window manager for the tests of how windows stack under one.
    openbox
    # The test that the word-list generator still writes the committed table.
    python3
    # The second tree of the tests and the libFuzzer targets (libFuzzer's runtime).
    clang libclang-rt-14-dev lld
    # The test that hosts the LV2 bundle as LV2 hosts do, through Debian's lilv.
    liblilv-dev
)

# One dpkg-query for all names keeps the nothing-to-do case fast. "ii" is
# dpkg's installed-and-configured state; unknown names print nothing.
declare -A installed=()
while read -r status pkg; do
    [[ "$status" == ii ]] && installed[$pkg]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for pkg in "${packages[@]}"; do
    [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"

if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: missing packages (${missing[*]}) and not root; sudo is not available." >&2
    echo "install-deps: run as root: apt-get install ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
