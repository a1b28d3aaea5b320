#!/usr/bin/env bash
# Installs missing packages, configures and builds Lumetra FM.
#   BUILD_DIR   build folder (default: build)
#   BUILD_TYPE  CMake build type (default: Release)
# Extra arguments go to the configure step, e.g. -DLUMETRA_SANITIZE=ON.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh

build_dir="${BUILD_DIR:-build}"
build_type="${BUILD_TYPE:-Release}"

configure=(-S . -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type")

# Choosing the generator is only allowed on a fresh build folder.
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    configure+=(-G Ninja)
fi

# JUCE's juce_core.cpp uses __DATE__, so without time_macros sloppiness ccache
# would never hit on it.
if command -v ccache >/dev/null 2>&1; then
    launcher="$(command -v cmake);-E;env;CCACHE_SLOPPINESS=time_macros;$(command -v ccache)"
    configure+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi

cmake "${configure[@]}" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
