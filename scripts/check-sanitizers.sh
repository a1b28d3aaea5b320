#!/usr/bin/env bash
# Builds the suite with clang under the sanitizers, each tree in a build folder
# of its own, and runs every test in it under a virtual X display:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (LUMETRA_SANITIZE)
#   build-tsan  ThreadSanitizer, JUCE's modules included (LUMETRA_TSAN)
# Both trees are checked even when the first fails; exits non-zero if either did.
#   JOBS        parallel compile jobs and tests (default: all cores)
#   BUILD_TYPE  CMake build type (default: RelWithDebInfo, so reports name lines)
#   TREES       which trees, in order (default: "asan tsan")
# The ThreadSanitizer tree compiles JUCE instrumented: expect it to take several
# times as long as the plain build.
# Each test may run as many times longer than ctest's usual 600 s as its waits
# are stretched there (test::waitScale in tests/support/Sanitizers.h): the tests
# that start the whole program take minutes under ThreadSanitizer.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh

if ! command -v clang++ >/dev/null 2>&1; then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends clang
fi

jobs="${JOBS:-$(nproc)}"
build_type="${BUILD_TYPE:-RelWithDebInfo}"
read -r -a trees <<< "${TREES:-asan tsan}"

check_tree() {
    local name="$1" option="$2" timeout="$3"
    local dir="build-$name"
    local configure=(-S . -B "$dir" -DCMAKE_BUILD_TYPE="$build_type" -DLUMETRA_BUILD_TESTS=ON "$option")

    if [[ ! -f "$dir/CMakeCache.txt" ]]; then
        configure+=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    fi

    # As in build.sh: without time_macros ccache never hits on juce_core.cpp.
    if command -v ccache >/dev/null 2>&1; then
        local launcher
        launcher="$(command -v cmake);-E;env;CCACHE_SLOPPINESS=time_macros;$(command -v ccache)"
        configure+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
    fi

    echo "== $name: building in $dir"
    cmake "${configure[@]}" && cmake --build "$dir" --parallel "$jobs" || return 1

    echo "== $name: running the suite"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" --output-on-failure --no-tests=error \
              --timeout "$timeout" -j"$jobs" </dev/null
}

failed=()

for tree in "${trees[@]}"; do
    case "$tree" in
        asan) check_tree asan -DLUMETRA_SANITIZE=ON $((600 * 3)) || failed+=(asan) ;;
        tsan) check_tree tsan -DLUMETRA_TSAN=ON $((600 * 8)) || failed+=(tsan) ;;
        *) echo "unknown tree: $tree (asan or tsan)" >&2; exit 2 ;;
    esac
done

if (( ${#failed[@]} > 0 )); then
    echo "== failed under: ${failed[*]}" >&2
    exit 1
fi

echo "== the suite passes under: ${trees[*]}"
