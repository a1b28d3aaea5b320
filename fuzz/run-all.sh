#!/usr/bin/env bash
# Runs every libFuzzer target of fuzz/targets.txt for the same time, side by side,
# each from its seed corpus, and prints one table: target, executions, executions
# per second, crashes (and executions per CPU second, which is what one core
# gives when the machine is busy). A target that crashes is started again for the time left,
# so one finding does not end its run; every crashing input is kept.
#
#   bash fuzz/run-all.sh HOURS      hours per target (1, 0.25, ...) or with a unit: 20s, 5m, 2h
#
#   FUZZ_BUILD_DIR  clang build with -DLUMETRA_FUZZ=ON (default: build-clang)
#   FUZZ_JOBS       targets at once (default: all); more targets run in turns
#   FUZZ_TARGETS    the targets to run, blank-separated (default: all of targets.txt)
#   FUZZ_WORK_DIR   grown corpora, crash inputs and logs (default: FUZZ_BUILD_DIR/fuzz-run)
#   FUZZ_TIMEOUT    seconds one input may take before it counts as a hang (default: 60; the first one
#                   also builds the target's fixture)
#
# Exits 1 when any target crashed, hung or could not start; the table names it.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [[ $# -ne 1 ]]; then
    echo "usage: $0 HOURS   (hours per target, or 20s, 5m, 2h)" >&2
    exit 2
fi

case "$1" in
    *s) seconds=$(awk -v v="${1%s}" 'BEGIN { printf "%d", v }') ;;
    *m) seconds=$(awk -v v="${1%m}" 'BEGIN { printf "%d", v * 60 }') ;;
    *h) seconds=$(awk -v v="${1%h}" 'BEGIN { printf "%d", v * 3600 }') ;;
    *)  seconds=$(awk -v v="$1" 'BEGIN { printf "%d", v * 3600 }') ;;
esac

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
    echo "run-all: '$1' is not a duration of at least one second" >&2
    exit 2
fi

build_dir="${FUZZ_BUILD_DIR:-build-clang}"
work_dir="${FUZZ_WORK_DIR:-$build_dir/fuzz-run}"
timeout="${FUZZ_TIMEOUT:-60}"

declare -A seeds=() flags=()
all=()
while read -r name corpus extra; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    seeds[$name]="fuzz/$corpus"
    flags[$name]="$extra"
    all+=("$name")
done < fuzz/targets.txt

# A target that is built but not listed would never run: refuse that.
for binary in "$build_dir"/fuzz/*_fuzz; do
    [[ -x "$binary" ]] || continue
    if [[ -z "${seeds[$(basename "$binary")]:-}" ]]; then
        echo "run-all: $(basename "$binary") is not listed in fuzz/targets.txt" >&2
        exit 2
    fi
done

read -r -a targets <<< "${FUZZ_TARGETS:-${all[*]}}"
jobs="${FUZZ_JOBS:-${#targets[@]}}"

for name in "${targets[@]}"; do
    if [[ -z "${seeds[$name]:-}" ]]; then
        echo "run-all: unknown target $name" >&2
        exit 2
    fi
    if [[ ! -x "$build_dir/fuzz/$name" ]]; then
        echo "run-all: $build_dir/fuzz/$name is missing: build with CC=clang CXX=clang++ -DLUMETRA_FUZZ=ON" >&2
        exit 2
    fi
done

# One target for the whole time; writes "executions seconds crashes" to its result file.
run_target()
{
    local name="$1" dir="$work_dir/$1"
    local binary="$build_dir/fuzz/$name"
    local start end now left run=0 executions=0 crashes=0 status log count
    local -a extra
    read -r -a extra <<< "${flags[$name]}"

    rm -rf "$dir"
    mkdir -p "$dir/corpus" "$dir/crashes"
    start=$(date +%s)
    end=$((start + seconds))

    while now=$(date +%s); left=$((end - now)); (( left > 0 )); do
        run=$((run + 1))
        log="$dir/run-$run.log"
        status=0
        # New inputs go to the first folder, never into the seeds. Standard output
        # (the patch log) is closed: it would fill the disk on long runs.
        "$binary" "${extra[@]}" -max_total_time="$left" -timeout="$timeout" -print_final_stats=1 \
            -close_fd_mask=1 -artifact_prefix="$dir/crashes/" \
            "$dir/corpus" "${seeds[$name]}" >"$log" 2>&1 </dev/null || status=$?

        count=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
        executions=$((executions + ${count:-0}))

        if (( status != 0 )); then
            crashes=$((crashes + 1))
            echo "$log" >> "$dir/failed-runs"
            # Failing before the seeds were all read, it would only fail again.
            grep -q 'INITED' "$log" || break
        fi
    done

    # The second line of "times" is what this subshell's children used: the CPU
    # time of the target, which on a busy machine is less than its wall time.
    # (Written to a file: in a pipe, "times" would run in a fresh subshell.)
    local cpu
    times > "$dir/times"
    cpu=$(awk 'NR == 2 { split ($1, u, /[ms]/); split ($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$dir/times")
    echo "$executions $(( $(date +%s) - start )) $crashes $cpu" > "$dir/result"
}

mkdir -p "$work_dir"
echo "run-all: ${#targets[@]} targets, $seconds s each, $jobs at a time; logs and crashes in $work_dir" >&2

for name in "${targets[@]}"; do
    while (( $(jobs -rp | wc -l) >= jobs )); do
        wait -n || true
    done
    run_target "$name" &
done
wait

failed=0
printf '%-26s %14s %10s %8s %14s\n' target executions exec/s crashes "exec/CPU-s"
for name in "${targets[@]}"; do
    read -r executions elapsed crashes cpu < "$work_dir/$name/result"
    printf '%-26s %14d %10d %8d %14d\n' "$name" "$executions" $(( executions / (elapsed > 0 ? elapsed : 1) )) \
        "$crashes" $(( executions / (cpu > 0 ? cpu : 1) ))
    if (( crashes > 0 || executions == 0 )); then
        failed=1
        for input in "$work_dir/$name"/crashes/*; do
            [[ -e "$input" ]] && echo "    $input"
        done
        # The report and the input (libFuzzer prints small ones in hex and base64)
        # belong in the output: on a CI machine the files are gone with the run.
        # The first three runs that failed say enough.
        if [[ -e "$work_dir/$name/failed-runs" ]]; then
            head -n 3 "$work_dir/$name/failed-runs" | while read -r log; do
                echo "    --- the end of $log:"
                tail -n 60 "$log" | sed 's/^/    | /'
            done
        fi
    fi
done

exit "$failed"
