#!/usr/bin/env bash
# The standalone program as a user meets it: start time, idle and playing CPU,
# peak memory, and the built-in patch's load time. Builds nothing: run it on a
# Release build (BUILD_DIR, default build).
#   bench/app.sh
#   BUILD_DIR      the build to measure (default: build)
#   APP            the program (default: the build's "Lumetra FM")
#   BENCH          the benchmark program (default: the build's lumetra_bench)
#   SECONDS_IDLE   length of each CPU measurement (default: 20)
#   DISPLAY_NUMBER the Xvfb display to start (default: 63)
#   JACK_SERVER    the JACK server name to start (default: lumetra-bench-$$)
#   STARTS         how many times to start the program for the first-frame figure,
#                  which prints their median and range (default: 1)
#   STARTS_ONLY    1: measure the starts only, not CPU, memory or the patch load
#
# It starts its own Xvfb and JACK dummy server (48 kHz, 512 frames, no real-time
# scheduling) and gives the program a temporary HOME, so nothing of the user's
# settings is read or written. The program runs twice: once left alone with the
# face shown, once with eight notes held (LUMETRA_BENCH_NOTES, as these machines
# have no MIDI device). CPU is the program's own user + system time over the
# measured seconds, in % of one core; other programs on the machine do not count
# in it, but they slow it, so compare figures measured in the same conditions.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir="${BUILD_DIR:-build}"
app="${APP:-$(find "$build_dir/src/app" -type f -name 'Lumetra FM' -perm -u+x 2>/dev/null | head -n 1)}"
bench="${BENCH:-$build_dir/bench/lumetra_bench}"
seconds="${SECONDS_IDLE:-20}"
display_number="${DISPLAY_NUMBER:-63}"
jack_server="${JACK_SERVER:-lumetra-bench-$$}"
starts="${STARTS:-1}"
starts_only="${STARTS_ONLY:-0}"
[[ "$starts" =~ ^[1-9][0-9]*$ ]] || { echo "app.sh: STARTS must be a positive whole number" >&2; exit 1; }

for tool in Xvfb jackd jack_wait; do
    command -v "$tool" > /dev/null || { echo "app.sh: $tool is missing (apt-get install xvfb jackd2)" >&2; exit 1; }
done

[[ -x "$app" ]] || { echo "app.sh: no program at '$app' (build first, or set APP)" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "app.sh: no $bench (build with benchmark installed)" >&2; exit 1; }

scratch="$(mktemp -d)"
pids=()

cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

clock_ticks="$(getconf CLK_TCK)"

# User + system time of a process in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# -noreset: a display left without clients resets and refuses connections meanwhile.
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp -noreset > "$scratch/xvfb.log" 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER="$jack_server"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 512 > "$scratch/jack.log" 2>&1 &
pids+=($!)
jack_wait -w -t 20 > /dev/null 2>&1 || { echo "app.sh: the JACK server did not start" >&2; cat "$scratch/jack.log" >&2; exit 1; }

for _ in $(seq 100); do
    [[ -e "/tmp/.X11-unix/X$display_number" ]] && break
    sleep 0.1
done

# Starts the program (extra environment as arguments), waits for its first frame and
# leaves its pid in app_pid, the milliseconds from exec to the first frame in
# first_frame_ms and the program's CPU time by then in first_frame_cpu_ms (read when the
# script sees the frame, up to 50 ms later).
start_app()
{
    local log="$scratch/app-$1.log"
    shift
    mkdir -p "$scratch/home"
    local start_ms
    start_ms="$(date +%s%3N)"
    env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
        DISPLAY=":$display_number" LUMETRA_BENCH_FIRST_FRAME=1 "$@" "$app" > "$log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")

    local frame=""
    for _ in $(seq 600); do
        frame="$(awk '/^first frame / { print $3; exit }' "$log")"
        if [[ -n "$frame" ]]; then
            first_frame_cpu_ms=$(( $(cpu_ticks "$app_pid") * 1000 / clock_ticks ))
            break
        fi
        kill -0 "$app_pid" 2> /dev/null || { echo "app.sh: the program ended early" >&2; cat "$log" >&2; exit 1; }
        sleep 0.05
    done
    [[ -n "$frame" ]] || { echo "app.sh: no frame within 30 s" >&2; cat "$log" >&2; exit 1; }
    first_frame_ms=$((frame - start_ms))
}

# CPU % of one core of app_pid over the measured seconds, after four seconds of
# settling: the visualiser keeps drawing for its three-second hold after the face
# appears, and that is start-up, not idling.
measure_cpu()
{
    sleep 4
    local before after
    before="$(cpu_ticks "$app_pid")"
    sleep "$seconds"
    after="$(cpu_ticks "$app_pid")"
    awk -v d=$((after - before)) -v hz="$clock_ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100.0 * d / hz / s }'
}

peak_mib() { awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

# libjack maps the server's shared segments (/dev/shm/jack-*) into every client and
# locks them (mlock succeeds for root or with CAP_IPC_LOCK): the server's port table,
# about 100 MiB with jackd2's default --port-max (45 MiB at -p 256), resident in every
# client's set for its whole life, JACK's own example clients included. The figure
# without them is the program's own.
jack_shared_mib()
{
    awk '/^[0-9a-f]+-[0-9a-f]+ / { jack = ($6 ~ /^\/dev\/shm\/jack/) } /^Rss:/ && jack { kb += $2 }
         END { printf "%.0f", kb / 1024 }' "/proc/$1/smaps"
}

stop_app()
{
    kill -TERM "$app_pid" 2> /dev/null || true
    wait "$app_pid" 2> /dev/null || true
}

# Each start gets a fresh HOME, as the first one does; a start measured for the
# first frame only is stopped once its frame is seen.
frames=()
frame_cpus=()
for ((run = 1; run < starts; ++run)); do
    rm -rf "$scratch/home"
    start_app "start-$run"
    frames+=("$first_frame_ms")
    frame_cpus+=("$first_frame_cpu_ms")
    stop_app
done

rm -rf "$scratch/home"
start_app idle
frames+=("$first_frame_ms")
frame_cpus+=("$first_frame_cpu_ms")

# "median (range low-high, CPU median)" of the starts, or the single figure.
first_frame_summary()
{
    if (( ${#frames[@]} == 1 )); then
        echo "${frames[0]} ms (CPU by then: ${frame_cpus[0]} ms)"
        return
    fi
    python3 -c 'import statistics, sys
n = int (sys.argv[1]); f = [int (x) for x in sys.argv[2:2 + n]]; c = [int (x) for x in sys.argv[2 + n:]]
print ("median %.0f ms over %d starts (range %d-%d ms; each: %s; CPU by then: median %.0f ms)"
       % (statistics.median (f), n, min (f), max (f), " ".join (map (str, f)), statistics.median (c)))' \
        "${#frames[@]}" "${frames[@]}" "${frame_cpus[@]}"
}

if [[ "$starts_only" == 1 ]]; then
    stop_app
    echo "exec to first frame: $(first_frame_summary)"
    exit 0
fi

idle_cpu="$(measure_cpu)"
idle_peak="$(peak_mib "$app_pid")"
idle_jack="$(jack_shared_mib "$app_pid")"
stop_app

start_app notes LUMETRA_BENCH_NOTES=8
notes_cpu="$(measure_cpu)"
notes_peak="$(peak_mib "$app_pid")"
notes_jack="$(jack_shared_mib "$app_pid")"
stop_app

load_ms="$("$bench" --benchmark_filter='^InstrumentLoadBuiltInText/' --benchmark_format=json 2> /dev/null |
           python3 -c 'import json, sys; b = json.load (sys.stdin)["benchmarks"][0]; print ("%.1f" % (b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]))')"

echo "exec to first frame: $(first_frame_summary)"
echo "idle CPU, face shown: $idle_cpu % of one core over $seconds s"
echo "eight notes held: $notes_cpu % of one core over $seconds s"
echo "vector level: $("$build_dir/tools/patchrun/patchrun" --vector-level 2> /dev/null || echo "not told")"
echo "peak RSS: $(( idle_peak > notes_peak ? idle_peak : notes_peak )) MiB (idle $idle_peak, notes $notes_peak);" \
     "without JACK's shared segments (/dev/shm/jack-*, idle $idle_jack MiB):" \
     "idle $((idle_peak - idle_jack)), notes $((notes_peak - notes_jack)) MiB"
echo "built-in patch load: $load_ms ms"
