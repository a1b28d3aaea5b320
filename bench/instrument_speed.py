#!/usr/bin/env python3
"""The built-in instrument's real-time factor through patchrun against lumetra_bench's
in-process figure, on the same phrase, in one run.

lumetra_bench's InstrumentPlaying/8 holds eight notes (48 + 3k, velocity 100, at
sample k of the second block) with "monopoly" 1 and "reverbmix" 0.5, at 48 kHz in
64-sample blocks. patchrun plays the same through --builtin --midi. Its start and
load are taken out by timing a short and a long run and keeping the difference.

    instrument_speed.py --build BUILD_DIR [--seconds 60] [--runs 3] [--cpu N]"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile

RATE = 48000
BLOCK = 64
SHORT_BLOCKS = RATE // BLOCK  # one second


def pinned(command, pin):
    return (["taskset", "-c", str(pin)] + command) if pin is not None else command


def cpu_seconds(command, pin):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(pinned(command, pin), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("instrument_speed: %s failed: %s" % (" ".join(command), done.stderr.strip()))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def in_process_factor(bench, pin):
    done = subprocess.run(pinned([bench, "--benchmark_filter=^InstrumentPlaying/8", "--benchmark_format=json"], pin),
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("instrument_speed: lumetra_bench failed: " + done.stderr.strip())
    return json.loads(done.stdout)["benchmarks"][0]["realtime_factor"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=None, help="pin every run to this core")
    args = parser.parse_args()

    patchrun = os.path.join(args.build, "tools", "patchrun", "patchrun")
    bench = os.path.join(args.build, "bench", "lumetra_bench")
    for program in (patchrun, bench):
        if not os.access(program, os.X_OK):
            sys.exit("instrument_speed: %s is missing: build with scripts/build.sh first" % program)

    work = tempfile.mkdtemp(prefix="lumetra-instrument-")
    midi = os.path.join(work, "held.midi")
    with open(midi, "w") as f:
        f.write("# eight held notes, as lumetra_bench's InstrumentPlaying/8\n")
        for k in range(8):
            f.write("1 %d 90 %02x 64\n" % (k, 48 + 3 * k))

    long_blocks = SHORT_BLOCKS + int(args.seconds * RATE / BLOCK)

    def patchrun_run(blocks):
        return [patchrun, "--builtin", "--block-size", str(BLOCK), "--sample-rate", str(RATE),
                "--set", "monopoly=1", "--set", "reverbmix=0.5", "--midi", midi, "--blocks", str(blocks)]

    ours, inside = [], []
    for run in range(args.runs):
        # interleaved, so drifts of the machine's load fall on both alike
        long_time = cpu_seconds(patchrun_run(long_blocks), args.cpu)
        short_time = cpu_seconds(patchrun_run(SHORT_BLOCKS), args.cpu)
        audio = (long_blocks - SHORT_BLOCKS) * BLOCK / RATE
        ours.append(audio / max(1.0e-9, long_time - short_time))
        inside.append(in_process_factor(bench, args.cpu))
        print("run %d: patchrun %.1fx, in-process %.1fx real time" % (run + 1, ours[-1], inside[-1]), flush=True)

    p, i = statistics.median(ours), statistics.median(inside)
    print()
    print("built-in instrument, 8 held notes, 48 kHz, blocks of 64, median of %d runs (CPU time)" % args.runs)
    print("patchrun --builtin --midi  %6.1fx real time (%.0f ns per frame)" % (p, 1.0e9 / (RATE * p)))
    print("lumetra_bench in-process   %6.1fx real time (%.0f ns per frame)" % (i, 1.0e9 / (RATE * i)))
    print("patchrun / in-process      %6.2f" % (p / i))


if __name__ == "__main__":
    main()
