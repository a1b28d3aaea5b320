#!/usr/bin/env bash
# Installs missing packages, builds with tests and runs them all under a
# virtual X display (GUI tests need one). With CLANG_STAGE=1 it then builds the
# whole tree a second time with clang (tests, benchmarks and the libFuzzer
# targets, instrumented with ASan and UBSan) and runs every fuzz target for 20 s
# from its seed corpus.
# Exits non-zero on any failure.
#   BUILD_DIR, BUILD_TYPE as for build.sh; extra arguments go to configure.
#   CLANG_BUILD_DIR  the clang tree (default: build-clang)
#   CLANG_STAGE      1: the clang tree and the fuzz run; 0 (default): not. From
#                    a cold compiler cache the clang tree alone takes longer
#                    than the rest of the run on two cores.
set -euo pipefail

clang_stage="${CLANG_STAGE:-0}"

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
bash scripts/build.sh -DLUMETRA_BUILD_TESTS=ON "$@"

build_dir="${BUILD_DIR:-build}"

# --no-tests=error: a run that found no tests is a failure, not a pass.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error \
          --timeout 600 -j"$(nproc)" </dev/null

if [[ "$clang_stage" == 0 ]]; then
    exit 0
fi

# The clang tree is there to compile everything under clang's -Werror and to run
# the fuzz targets briefly, not to be fast: -O1 compiles faster than the -O2
# of a release and is the level libFuzzer and ASan are usually run at.
clang_dir="${CLANG_BUILD_DIR:-build-clang}"
CC=clang CXX=clang++ BUILD_DIR="$clang_dir" BUILD_TYPE=Release bash scripts/build.sh \
    -DLUMETRA_BUILD_TESTS=ON -DLUMETRA_FUZZ=ON \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG"

FUZZ_BUILD_DIR="$clang_dir" FUZZ_JOBS="$(nproc)" bash fuzz/run-all.sh 20s
