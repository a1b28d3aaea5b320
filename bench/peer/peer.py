#!/usr/bin/env python3
"""Our engine against Pure Data on the same machine and core, in one run.

Renders the chain graph (make_patches.py) with patchrun and with Pure Data
(pd -nrt -nogui -noaudio -batch), each beside an empty graph, interleaving the
runs, and prints the median CPU times, their ratio and the net cost per
chain-sample of each. Then runs lumetra_bench's voice, reverb and 8-voice
instrument and gives them in Pure Data chain-samples.

    peer.py --build BUILD_DIR [--chains 64] [--seconds 600] [--runs 3] [--cpu N]"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
BLOCK = 64


def cpu_seconds(command, pin):
    """User plus system CPU time of one child process run to its end."""
    if pin is not None:
        command = ["taskset", "-c", str(pin)] + command
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("peer: %s failed: %s" % (" ".join(command), done.stderr.strip()))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def bench_figures(bench, pin):
    command = [bench, "--benchmark_filter=^(Qm7VoicePlaying/64|reverbBlock/64|MultiTimbralChords)",
               "--benchmark_format=json"]
    if pin is not None:
        command = ["taskset", "-c", str(pin)] + command
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("peer: lumetra_bench failed: " + done.stderr.strip())
    figures = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        name = b["name"]
        if name.startswith("Qm7VoicePlaying/64"):
            figures["voice"] = b["ns_per_voice_sample"]
        elif name.startswith("reverbBlock/64"):
            figures["reverb"] = 1.0e9 / b["items_per_second"]
        elif name.startswith("MultiTimbralChords"):
            figures["instrument"] = 1.0e9 / (RATE * b["realtime_factor"])
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--chains", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=600.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=None, help="pin every run to this core")
    args = parser.parse_args()

    patchrun = os.path.join(args.build, "tools", "patchrun", "patchrun")
    bench = os.path.join(args.build, "bench", "lumetra_bench")
    for program in (patchrun, bench):
        if not os.access(program, os.X_OK):
            sys.exit("peer: %s is missing: build with scripts/build.sh first" % program)

    work = tempfile.mkdtemp(prefix="lumetra-peer-")
    subprocess.run([sys.executable, os.path.join(HERE, "make_patches.py"), str(args.chains), str(args.seconds), work],
                   check=True)
    blocks = int(round(args.seconds * RATE / BLOCK))
    samples = blocks * BLOCK

    def ours(name):
        return [patchrun, "--blocks", str(blocks), "--block-size", str(BLOCK), "--sample-rate", str(RATE),
                os.path.join(work, name + ".patch")]

    def pd(name):
        return ["pd", "-nrt", "-nogui", "-noaudio", "-batch", "-r", str(RATE), os.path.join(work, name + ".pd")]

    times = {"ours": [], "ours_empty": [], "pd": [], "pd_empty": []}
    for run in range(args.runs):
        # interleaved, so drifts of the machine's load fall on both engines alike
        times["ours"].append(cpu_seconds(ours("chains"), args.cpu))
        times["pd"].append(cpu_seconds(pd("chains"), args.cpu))
        times["ours_empty"].append(cpu_seconds(ours("empty"), args.cpu))
        times["pd_empty"].append(cpu_seconds(pd("empty"), args.cpu))
        print("run %d: ours %.3f s, Pure Data %.3f s" % (run + 1, times["ours"][-1], times["pd"][-1]), flush=True)

    m = {k: statistics.median(v) for k, v in times.items()}
    chain_samples = args.chains * samples
    ours_net = (m["ours"] - m["ours_empty"]) * 1.0e9 / chain_samples
    pd_net = (m["pd"] - m["pd_empty"]) * 1.0e9 / chain_samples

    print()
    print("%d chains, %.0f s of audio at %d Hz, blocks of %d, median of %d runs (CPU time)" %
          (args.chains, args.seconds, RATE, BLOCK, args.runs))
    print("ours       %8.3f s   (empty graph %.3f s)" % (m["ours"], m["ours_empty"]))
    print("Pure Data  %8.3f s   (empty graph %.3f s)" % (m["pd"], m["pd_empty"]))
    print("ratio      %8.2f     (ours / Pure Data)" % (m["ours"] / m["pd"]))
    print("net per chain-sample: ours %.2f ns, Pure Data %.2f ns, ratio %.2f" % (ours_net, pd_net, ours_net / pd_net))

    figures = bench_figures(bench, args.cpu)
    print()
    print("lumetra_bench in Pure Data chain-samples (%.2f ns each):" % pd_net)
    print("voice playing  %6.1f ns per voice-sample  = %5.2f chain-samples" % (figures["voice"], figures["voice"] / pd_net))
    print("reverb         %6.1f ns per stereo frame  = %5.2f chain-samples" % (figures["reverb"], figures["reverb"] / pd_net))
    print("8-voice instr. %6.1f ns per sample        = %5.2f chain-samples" %
          (figures["instrument"], figures["instrument"] / pd_net))


if __name__ == "__main__":
    main()
