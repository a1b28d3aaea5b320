#!/usr/bin/env python3
"""Our engine against Pure Data on the same machine and core, in one run.

For each size (16, 64, 256 and 1,024 chains by default) writes the chain graph
(make_patches.py), first renders two seconds of it on both engines and checks that
both outputs have the same spectrum peaks (the same work on both sides), then renders
it with patchrun and with Pure Data (pd -nrt -nogui -noaudio -batch), each beside an
empty graph, interleaving the runs, and prints the median CPU times and the net cost
per chain-sample of each side with their ratio. Then runs lumetra_bench's voice,
reverb and 8-voice instrument (--runs times, builds in turn, medians) and gives them
in Pure Data chain-samples (at 64 chains).

Every size renders about the same number of chain-samples: --chain-seconds of audio
divided among its chains. Start and load are left out by taking off the time of a
one-second run of the same graph, and the engine's own cost by the empty graph.

With --before OTHER_BUILD, that build's patchrun and lumetra_bench are measured in the
same run, interleaved with this build's, and both are printed: a change's figures
before and after under the same load.

    peer.py --build BUILD_DIR [--before OTHER_BUILD] [--chains 16,64,256,1024] [--chain-seconds 7680] [--runs 3] [--cpu N]"""

import argparse
import json
import os
import resource
import statistics
import struct
import subprocess
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import vector_level as vector_levels  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
BLOCK = 64
CHECK_SECONDS = 2.0
SHORT_SECONDS = 1.0  # the short run whose time, start and load included, is taken off
# A peak within PEAK_FLOOR_DB of one side's strongest must be a peak within MATCH_FLOOR_DB
# of the other's: partials that meet add with other phases on each side, so the strongest
# and the partials near the floor differ a little.
PEAK_FLOOR_DB = -20.0
MATCH_FLOOR_DB = -30.0


def pinned(command, pin):
    return (["taskset", "-c", str(pin)] + command) if pin is not None else command


def cpu_seconds(command, pin):
    """User plus system CPU time of one child process run to its end."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(pinned(command, pin), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("peer: %s failed: %s" % (" ".join(command), done.stderr.strip()))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def read_float_wav(path):
    """The first channel of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("peer: %s is no WAV file" % path)
    channels, bits, samples = 1, 32, None
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            channels, bits = struct.unpack("<H", body[2:4])[0], struct.unpack("<H", body[14:16])[0]
        elif tag == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if samples is None or bits != 32:
        sys.exit("peer: %s holds no 32-bit float samples" % path)
    return numpy.frombuffer(samples[:len(samples) // 4 * 4], dtype="<f4")[::channels].astype(numpy.float64)


def spectrum_peaks(signal, floor_db):
    """Bins of the local maxima of the spectrum within floor_db of the strongest. No
    window: every partial of the graph (carrier c = 110 + k Hz, sidebands at c (1 + 1.5 n))
    is a multiple of 0.5 Hz, so over whole seconds each falls on a bin and leaks nothing."""
    m = numpy.abs(numpy.fft.rfft(signal))
    floor = m.max() * 10.0 ** (floor_db / 20.0)
    inner = m[1:-1]
    return set((numpy.nonzero((inner > m[:-2]) & (inner >= m[2:]) & (inner >= floor))[0] + 1).tolist())


def unmatched(peaks, other):
    return sorted(p for p in peaks if not any(q in other for q in (p - 1, p, p + 1)))


def check_same_work(patchrun, work, chains):
    """Renders CHECK_SECONDS on both sides; exits unless their spectrum peaks agree."""
    blocks = int(CHECK_SECONDS * RATE / BLOCK)
    ours_wav, pd_wav = os.path.join(work, "ours.wav"), os.path.join(work, "pd.wav")
    subprocess.run([patchrun, "--blocks", str(blocks), "--block-size", str(BLOCK), "--sample-rate", str(RATE),
                    "--wav", ours_wav, os.path.join(work, "chains.patch")], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["pd", "-nrt", "-nogui", "-noaudio", "-batch", "-r", str(RATE), os.path.join(work, "record.pd")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ours, pd = read_float_wav(ours_wav), read_float_wav(pd_wav)
    n = min(len(ours), len(pd))
    a, b = spectrum_peaks(ours[:n], PEAK_FLOOR_DB), spectrum_peaks(pd[:n], PEAK_FLOOR_DB)
    only_ours = unmatched(a, spectrum_peaks(pd[:n], MATCH_FLOOR_DB))
    only_pd = unmatched(b, spectrum_peaks(ours[:n], MATCH_FLOOR_DB))
    hz = RATE / n
    if only_ours or only_pd:
        sys.exit("peer: %d chains: the outputs differ: peaks only ours at %s Hz, only Pure Data's at %s Hz" %
                 (chains, [round(p * hz, 1) for p in only_ours[:10]], [round(p * hz, 1) for p in only_pd[:10]]))
    print("%d chains: same work on both sides: %d and %d spectrum peaks, each found on the other side "
          "(%.1f s, %.1f Hz bins)" % (chains, len(a), len(b), n / RATE, hz), flush=True)


def measure(patchruns, chains, seconds, runs, pin):
    """Median CPU times of both engines on the chain graph and the empty one, each over
    `seconds` and over SHORT_SECONDS; the difference leaves out start and load. Net ns per
    chain-sample of each side."""
    work = tempfile.mkdtemp(prefix="lumetra-peer-%d-" % chains)
    subprocess.run([sys.executable, os.path.join(HERE, "make_patches.py"), str(chains), str(seconds), work],
                   check=True)
    short_dir = tempfile.mkdtemp(prefix="lumetra-peer-short-%d-" % chains)
    subprocess.run([sys.executable, os.path.join(HERE, "make_patches.py"), str(chains), str(SHORT_SECONDS), short_dir],
                   check=True)
    check_dir = tempfile.mkdtemp(prefix="lumetra-peer-check-%d-" % chains)
    subprocess.run([sys.executable, os.path.join(HERE, "make_patches.py"), str(chains), str(CHECK_SECONDS), check_dir,
                    "--record", os.path.join(check_dir, "pd.wav")], check=True)
    for patchrun in patchruns.values():
        check_same_work(patchrun, check_dir, chains)

    def engine(patchrun):
        return lambda folder, name, length: ours(patchrun, folder, name, length)

    def ours(patchrun, folder, name, length):
        blocks = int(round(length * RATE / BLOCK))
        return [patchrun, "--blocks", str(blocks), "--block-size", str(BLOCK), "--sample-rate", str(RATE),
                os.path.join(folder, name + ".patch")]

    def pd(folder, name, length):
        return ["pd", "-nrt", "-nogui", "-noaudio", "-batch", "-r", str(RATE), os.path.join(folder, name + ".pd")]

    times = {}
    for run in range(runs):
        # interleaved, so drifts of the machine's load fall on both engines alike
        for side, command in [(side, engine(patchrun)) for side, patchrun in patchruns.items()] + [("pd", pd)]:
            for name in ("chains", "empty"):
                for folder, length in ((work, seconds), (short_dir, SHORT_SECONDS)):
                    key = (side, name, length == seconds)
                    times.setdefault(key, []).append(cpu_seconds(command(folder, name, length), pin))
        print("  run %d: %s, Pure Data %.3f s" %
              (run + 1, ", ".join("%s %.3f s" % (side, times[(side, "chains", True)][-1]) for side in patchruns),
               times[("pd", "chains", True)][-1]), flush=True)

    m = {k: statistics.median(v) for k, v in times.items()}
    chain_samples = chains * (seconds - SHORT_SECONDS) * RATE

    def net(side):
        graph = m[(side, "chains", True)] - m[(side, "chains", False)]
        empty = m[(side, "empty", True)] - m[(side, "empty", False)]
        return (graph - empty) * 1.0e9 / chain_samples

    result = {"chains": chains, "seconds": seconds, "pd_total": m[("pd", "chains", True)], "pd": net("pd")}
    for side in patchruns:
        result[side + "_total"] = m[(side, "chains", True)]
        result[side] = net(side)
    return result


def bench_run(bench, pin):
    """One run of lumetra_bench's voice, reverb and instrument cases, or None when it fails."""
    command = [bench, "--benchmark_filter=^(Qm7VoicePlaying/64|reverbBlock/64|MultiTimbralChords|InstrumentPlaying(DeclaredDefaults)?/8)",
               "--benchmark_format=json"]
    done = subprocess.run(pinned(command, pin), capture_output=True, text=True)
    if done.returncode != 0:
        print("peer: %s failed (exit status %d): %s" % (bench, done.returncode, done.stderr.strip()), file=sys.stderr)
        return None
    figures = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        name = b["name"]
        if name.startswith("Qm7VoicePlaying/64"):
            figures["voice"] = b["ns_per_voice_sample"]
        elif name.startswith("reverbBlock/64"):
            figures["reverb"] = 1.0e9 / b["items_per_second"]
        elif name.startswith("MultiTimbralChords"):
            figures["instrument"] = 1.0e9 / (RATE * b["realtime_factor"])
        elif name.startswith(("InstrumentPlaying/8", "InstrumentPlayingDeclaredDefaults/8")):
            figures["builtin"] = b["realtime_factor"]
    return figures


def bench_figures(benches, runs, pin):
    """Each build's lumetra_bench figures, the medians of runs runs taken in turn
    (build after build, so that both meet the same load); None for a build that failed."""
    samples = {side: [] for side in benches}
    failed = set()
    for _ in range(runs):
        for side, bench in benches.items():
            if side in failed:
                continue
            figures = bench_run(bench, pin)
            if figures is None:
                failed.add(side)
            else:
                samples[side].append(figures)
    return {side: None if side in failed else {key: statistics.median(f[key] for f in samples[side]) for key in samples[side][0]}
            for side in benches}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--before", default=None, help="another build, measured in the same run for comparison")
    parser.add_argument("--chains", default="16,64,256,1024", help="comma-separated graph sizes")
    parser.add_argument("--chain-seconds", type=float, default=7680.0,
                        help="seconds of audio times chains, the same for every size")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=None, help="pin every run to this core")
    args = parser.parse_args()

    builds = {"ours": args.build}
    if args.before:
        builds = {"before": args.before, "ours": args.build}
    patchruns = {side: os.path.join(b, "tools", "patchrun", "patchrun") for side, b in builds.items()}
    benches = {side: os.path.join(b, "bench", "lumetra_bench") for side, b in builds.items()}
    for program in list(patchruns.values()) + list(benches.values()):
        if not os.access(program, os.X_OK):
            sys.exit("peer: %s is missing: build with scripts/build.sh first" % program)

    sizes = [int(c) for c in args.chains.split(",") if c.strip()]
    results = [measure(patchruns, c, max(2.0 * SHORT_SECONDS, args.chain_seconds / c), args.runs, args.cpu) for c in sizes]

    print()
    print("%d Hz, blocks of %d, median of %d runs (CPU time); net: less a %g s run (start, load) and the empty graph"
          % (RATE, BLOCK, args.runs, SHORT_SECONDS))
    for side in builds:
        label = "ours" if side == "ours" and not args.before else ("after" if side == "ours" else "before")
        print("%s (%s), vector level %s" % (label, builds[side], vector_levels.of_build(builds[side])))
        print("chains   seconds   ours s   Pd s   ns per chain-sample: ours    Pd   ratio (ours / Pd)")
        for r in results:
            print("%6d  %8.1f  %7.3f %6.3f  %28.2f %5.2f  %6.2f" %
                  (r["chains"], r["seconds"], r[side + "_total"], r["pd_total"], r[side], r["pd"], r[side] / r["pd"]))

    reference = next((r for r in results if r["chains"] == 64), results[0])
    pd_net = reference["pd"]
    failed = False
    all_figures = bench_figures(benches, args.runs, args.cpu)
    for side in builds:
        figures = all_figures[side]
        if figures is None:
            failed = True
            continue
        print()
        print("%s: lumetra_bench in Pure Data chain-samples (%.2f ns each, at %d chains):"
              % (builds[side], pd_net, reference["chains"]))
        print("voice playing  %6.1f ns per voice-sample  = %5.2f chain-samples" % (figures["voice"], figures["voice"] / pd_net))
        print("reverb         %6.1f ns per stereo frame  = %5.2f chain-samples" % (figures["reverb"], figures["reverb"] / pd_net))
        print("8-voice instr. %6.1f ns per sample        = %5.2f chain-samples" %
              (figures["instrument"], figures["instrument"] / pd_net))
        print("built-in instrument on its declared defaults, 8 held notes: %.1fx real time (%.0f ns per frame)" %
              (figures["builtin"], 1.0e9 / (RATE * figures["builtin"])))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
