#!/usr/bin/env bash
# Builds the suite with clang under the sanitizers, each tree in a build folder
# of its own, and runs every test in it on a virtual X display of its own
# (scripts/with-display.sh):
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (LUMETRA_SANITIZE)
#   build-tsan  ThreadSanitizer, JUCE's modules included (LUMETRA_TSAN)
# Both trees are checked even when the first fails; each says which stage (build
# or tests) failed, and the script exits with the first failure's own status.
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
    local status=0
    { cmake "${configure[@]}" && cmake --build "$dir" --parallel "$jobs"; } || status=$?
    if (( status != 0 )); then
        echo "== $name: the build failed (exit status $status)" >&2
        return "$status"
    fi

    # A display of the run's own that never resets (scripts/with-display.sh);
    # the status is ctest's own.
    echo "== $name: running the suite"
    bash scripts/with-display.sh \
        ctest --test-dir "$dir" --output-on-failure --no-tests=error \
              --timeout "$timeout" -j"$jobs" </dev/null || status=$?
    if (( status != 0 )); then
        echo "== $name: the tests failed (exit status $status)" >&2
    fi
    return "$status"
}

failed=()
first_status=0

for tree in "${trees[@]}"; do
    status=0
    case "$tree" in
        asan) check_tree asan -DLUMETRA_SANITIZE=ON $((600 * 3)) || status=$? ;;
        tsan) check_tree tsan -DLUMETRA_TSAN=ON $((600 * 8)) || status=$? ;;
        *) echo "unknown tree: $tree (asan or tsan)" >&2; exit 2 ;;
    esac
    if (( status != 0 )); then
        failed+=("$tree")
        if (( first_status == 0 )); then
            first_status=$status
        fi
    fi
done

# The status of the first tree that failed: ctest's own when its tests did.
if (( ${#failed[@]} > 0 )); then
    echo "== failed under: ${failed[*]}" >&2
    exit "$first_status"
fi

echo "== the suite passes under: ${trees[*]}"
