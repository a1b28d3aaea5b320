#!/usr/bin/env bash
# Installs missing packages, builds with tests and runs them all on a virtual X
# display of their own (GUI tests need one; scripts/with-display.sh). Alongside, compiles the whole tree a
# second time with clang (tests, benchmarks, tools and the libFuzzer targets),
# so that clang's warnings fail the run too, and then runs every fuzz target
# for 20 s from its seed corpus.
# Every stage runs and reports even when one before it failed; exits with the
# status of the first that failed (the tests' own when they did), naming them all.
#   BUILD_DIR, BUILD_TYPE as for build.sh; extra arguments go to configure.
#   CLANG_BUILD_DIR  the clang tree (default: build-clang)
#   CLANG_STAGE      1 (default): the clang tree and the fuzz run; 0: not.
set -euo pipefail

clang_stage="${CLANG_STAGE:-1}"

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh

build_dir="${BUILD_DIR:-build}"
clang_dir="${CLANG_BUILD_DIR:-build-clang}"
clang_log="$clang_dir/clang-stage.log"

# The clang tree is there to compile everything under clang's -Werror and to
# smoke-run the fuzz targets, not to be fast: -O0 without debug information
# compiles in about half the time of -O1, lld links the instrumented executables
# far faster than ld, JUCE's headers are precompiled for each target, and the
# tests (which the gcc tree runs) are only checked, never compiled to code or
# linked. For long fuzzing runs build a tree of its own at -O1 (README,
# "Fuzzing").
#
# It builds in the background at the lowest priority while the gcc tree builds
# and the suite runs: the suite spends most of its time waiting for windows,
# JACK and the programs it starts, and the clang compilers take only the CPU
# time nothing else wants, so the tests run as fast as they would alone. Its
# output goes to a log of its own, printed once it is done. It runs in a process
# group of its own (job control on for that one command), so that an early exit
# can end the whole build. Not in a session of its own: with the kernel's
# per-session scheduling groups, a session's niceness counts only against
# itself, and the clang build would take half of the machine from the suite.
clang_pid=
stop_clang_build()
{
    if [[ -n "$clang_pid" ]]; then
        kill -- -"$clang_pid" 2>/dev/null || true
    fi
}
trap stop_clang_build EXIT

if [[ "$clang_stage" != 0 ]]; then
    mkdir -p "$clang_dir"
    set -m
    nice -n 19 env CC=clang CXX=clang++ BUILD_DIR="$clang_dir" BUILD_TYPE=Release \
        bash scripts/build.sh \
        -DLUMETRA_BUILD_TESTS=ON -DLUMETRA_FUZZ=ON -DLUMETRA_PCH=ON -DLUMETRA_TESTS_SYNTAX_ONLY=ON \
        -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O0 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
        >"$clang_log" 2>&1 </dev/null &
    clang_pid=$!
    set +m
    echo "test: the clang tree builds in the background into $clang_dir (log: $clang_log)"
fi

build_status=0
bash scripts/build.sh -DLUMETRA_BUILD_TESTS=ON "$@" || build_status=$?
if (( build_status != 0 )); then
    echo "test: the build ($build_dir) failed (exit status $build_status)" >&2
    exit "$build_status"
fi

# From here each stage runs to its end whatever the one before did, and says how
# it went; the run exits with the status of the first stage that failed, the
# tests' own (ctest's) when they failed.
failed=()
first_status=0
stage_failed()
{
    failed+=("$1")
    echo "test: $1 failed (exit status $2)" >&2
    if (( first_status == 0 )); then
        first_status=$2
    fi
}

# A display of the run's own that never resets (scripts/with-display.sh).
# --no-tests=error: a run that found no tests is a failure, not a pass.
tests_status=0
bash scripts/with-display.sh \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error \
          --timeout 600 -j"$(nproc)" </dev/null || tests_status=$?
(( tests_status == 0 )) || stage_failed "the tests (ctest in $build_dir)" "$tests_status"

if [[ "$clang_stage" != 0 ]]; then
    clang_status=0
    wait "$clang_pid" || clang_status=$?
    clang_pid=
    echo "test: the clang tree's build log:"
    cat "$clang_log"

    if (( clang_status != 0 )); then
        stage_failed "the clang tree's build ($clang_dir)" "$clang_status"
    else
        # Two at a time: each target is one process, and CI machines have two cores.
        # The first input of a target also builds its fixture (a processor on the
        # built-in patch), which unoptimised on a busy machine can take a minute.
        fuzz_status=0
        FUZZ_BUILD_DIR="$clang_dir" FUZZ_JOBS=2 FUZZ_TIMEOUT=180 bash fuzz/run-all.sh 20s || fuzz_status=$?
        (( fuzz_status == 0 )) || stage_failed "the fuzz runs" "$fuzz_status"
    fi
fi

if (( ${#failed[@]} > 0 )); then
    summary="$(printf '%s; ' "${failed[@]}")"
    echo "test: failed: ${summary%; }" >&2
    exit "$first_status"
fi

echo "test: every stage passed"
