#!/usr/bin/env python3
"""The instrument's real-time factor on the presets people play: Init and every other
factory preset of the source tree, each through patchrun and (where the build has the
cases) lumetra_bench's in-process InstrumentPlaying/NAME, in one run.

Each preset is loaded as the browser loads it (patchrun --builtin --no-preset
--load-preset FILE), then eight notes are held (48 + 3k, velocity 100, at sample k of
the second block) at 48 kHz in blocks of 64. patchrun's start and load are taken out
by timing a short and a long run and keeping the difference.

With --before OTHER_BUILD, that build's patchrun is measured in the same run,
interleaved with this build's, preset by preset: a change's figures before and after
under the same load.

--level L holds every run (both builds, patchrun and lumetra_bench) to the vector
level L (LUMETRA_VECTOR_LEVEL=L, e.g. plain): what a processor without the wider
levels gets. Each build is asked its level (patchrun --vector-level) and the level is
printed with the figures; a build that cannot be held to L is refused.

    instrument_speed.py --build BUILD_DIR [--before OTHER_BUILD] [--level L] [--seconds 10]
                        [--runs 3] [--cpu N] [--presets REGEX] [--json OUT.json]"""

import argparse
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vector_level as vector_levels  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PRESETS = os.path.join(HERE, "..", "resources", "presets")
RATE = 48000
BLOCK = 64
SHORT_BLOCKS = RATE // BLOCK  # one second
GOAL, LEAST = 150.0, 100.0
MEDIAN_GOAL, MEDIAN_LEAST = 200.0, 150.0


def pinned(command, pin):
    return (["taskset", "-c", str(pin)] + command) if pin is not None else command


def cpu_seconds(command, pin):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(pinned(command, pin), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("instrument_speed: %s failed: %s" % (" ".join(command), done.stderr.strip()))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


LEVEL_VARIABLE = "LUMETRA_VECTOR_LEVEL"


def preset_names(pattern):
    """Init first, then the others by file name, as lumetra_bench registers them."""
    names = sorted(f[:-4] for f in os.listdir(PRESETS) if f.endswith(".xml"))
    names.sort(key=lambda n: n != "Init")
    return [n for n in names if re.search(pattern, n)]


def in_process_factors(bench, pin, names):
    """lumetra_bench's InstrumentPlaying/NAME for the named presets, or {} for a build
    without those cases."""
    listed = subprocess.run([bench, "--benchmark_list_tests"], capture_output=True, text=True)
    if "InstrumentPlaying/Init" not in listed.stdout.split("\n"):
        return {}
    # one case per preset name; the names are matched here, as the library's regular
    # expressions do not all take Python's escapes
    pattern = "^InstrumentPlaying/" if len(names) > 1 else "^InstrumentPlaying/%s$" % names[0]
    # the patch's log lines go to standard output: the figures go to a file of their own
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        done = subprocess.run(pinned([bench, "--benchmark_filter=" + pattern, "--benchmark_out=" + out.name,
                                      "--benchmark_out_format=json"], pin), capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("instrument_speed: lumetra_bench failed: " + done.stderr.strip())
        figures = json.load(open(out.name))
    factors = {b["name"][len("InstrumentPlaying/"):]: b["realtime_factor"] for b in figures["benchmarks"]}
    return {n: f for n, f in factors.items() if n in names}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--before", default=None, help="another build, measured in the same run for comparison")
    parser.add_argument("--seconds", type=float, default=10.0, help="seconds of audio per timed patchrun run")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--level", default=None,
                        help="hold both builds to this vector level (LUMETRA_VECTOR_LEVEL), e.g. plain")
    parser.add_argument("--cpu", type=int, default=None, help="pin every run to this core")
    parser.add_argument("--presets", default="", help="only the presets whose names this regular expression finds")
    parser.add_argument("--json", default=None, help="write the table to this file")
    args = parser.parse_args()

    builds = {"after": args.build}
    if args.before:
        builds = {"before": args.before, "after": args.build}
    patchruns = {side: os.path.join(b, "tools", "patchrun", "patchrun") for side, b in builds.items()}
    benches = {side: os.path.join(b, "bench", "lumetra_bench") for side, b in builds.items()}
    for program in list(patchruns.values()) + list(benches.values()):
        if not os.access(program, os.X_OK):
            sys.exit("instrument_speed: %s is missing: build with scripts/build.sh first" % program)

    if args.level is not None:
        os.environ[LEVEL_VARIABLE] = args.level
    else:
        os.environ.pop(LEVEL_VARIABLE, None)  # each build at what the processor has
    levels = {side: vector_levels.of_patchrun(patchrun) for side, patchrun in patchruns.items()}
    for side, level in levels.items():
        if args.level is not None and level != args.level:
            sys.exit("instrument_speed: the %s build (%s) cannot be held to the level %s: it says %s"
                     % (side, builds[side], args.level, level or "nothing (it is older than %s)" % LEVEL_VARIABLE))
    print("vector level: " + ", ".join("%s %s" % (side, levels[side] or "not told") for side in builds)
          + (" (held by %s=%s)" % (LEVEL_VARIABLE, args.level) if args.level is not None else " (detected)"), flush=True)

    names = preset_names(args.presets)
    if not names:
        sys.exit("instrument_speed: no preset matches %r" % args.presets)

    work = tempfile.mkdtemp(prefix="lumetra-instrument-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    os.environ["HOME"] = home  # the processor's settings stay out of the user's
    midi = os.path.join(work, "held.midi")
    with open(midi, "w") as f:
        f.write("# eight held notes, as lumetra_bench's InstrumentPlaying/NAME\n")
        for k in range(8):
            f.write("1 %d 90 %02x 64\n" % (k, 48 + 3 * k))

    long_blocks = SHORT_BLOCKS + int(args.seconds * RATE / BLOCK)
    audio = (long_blocks - SHORT_BLOCKS) * BLOCK / RATE

    def patchrun_run(patchrun, name, blocks):
        return [patchrun, "--builtin", "--no-preset", "--load-preset", os.path.join(PRESETS, name + ".xml"),
                "--block-size", str(BLOCK), "--sample-rate", str(RATE), "--midi", midi, "--blocks", str(blocks)]

    # One unmeasured run of each build first: the first runs after a start are slower
    # (the binary's pages, the core's clock), and Init, measured first, took that.
    for patchrun in patchruns.values():
        cpu_seconds(patchrun_run(patchrun, names[0], long_blocks), args.cpu)

    through = {side: {n: [] for n in names} for side in builds}
    inside = {n: [] for n in names}
    for run in range(args.runs):
        for name in names:
            # interleaved, so drifts of the machine's load fall on both builds alike
            for side, patchrun in patchruns.items():
                long_time = cpu_seconds(patchrun_run(patchrun, name, long_blocks), args.cpu)
                short_time = cpu_seconds(patchrun_run(patchrun, name, SHORT_BLOCKS), args.cpu)
                through[side][name].append(audio / max(1.0e-9, long_time - short_time))
        factors = in_process_factors(benches["after"], args.cpu, names)
        for name, factor in factors.items():
            inside[name].append(factor)
        print("run %d of %d: Init through patchrun %s" %
              (run + 1, args.runs, ", ".join("%s %.1fx" % (side, through[side]["Init"][-1]) for side in builds
                                             if "Init" in through[side])), flush=True)

    rows = []
    for name in names:
        row = {"preset": name}
        for side in builds:
            row["patchrun_" + side] = statistics.median(through[side][name])
        row["in_process_after"] = statistics.median(inside[name]) if inside[name] else None
        rows.append(row)

    print()
    print("8 held notes (48 + 3k, velocity 100), 48 kHz, blocks of 64, median of %d runs (CPU time), real-time factors"
          % args.runs)
    print("vector level: " + ", ".join("%s %s" % (side, levels[side] or "not told") for side in builds))
    header = "%-24s" % "preset" + "".join("%17s" % ("patchrun " + side) for side in builds) + "%12s %10s" % (
        "in-process", "ratio")
    print(header)
    for row in rows:
        line = "%-24s" % row["preset"][:24] + "".join("%17.1f" % row["patchrun_" + side] for side in builds)
        if row["in_process_after"]:
            line += "%12.1f %10.2f" % (row["in_process_after"], row["patchrun_after"] / row["in_process_after"])
        print(line)

    summary = {}
    print()
    for side in builds:
        factors = [row["patchrun_" + side] for row in rows]
        slowest = min(rows, key=lambda r: r["patchrun_" + side])
        summary[side] = {"median": statistics.median(factors), "slowest": slowest["preset"],
                         "slowest_factor": slowest["patchrun_" + side],
                         "at_least_goal": sum(f >= GOAL for f in factors),
                         "at_least_least": sum(f >= LEAST for f in factors), "presets": len(factors)}
        s = summary[side]
        print("%s (%s): median %.1fx (goal %g, at least %g), slowest %s %.1fx; %d of %d at %gx or more, %d at %gx or more"
              % (side, builds[side], s["median"], MEDIAN_GOAL, MEDIAN_LEAST, s["slowest"], s["slowest_factor"],
                 s["at_least_goal"], s["presets"], GOAL, s["at_least_least"], LEAST))
    init = next((row for row in rows if row["preset"] == "Init"), None)
    if init is not None and init["in_process_after"]:
        summary["init_patchrun_over_in_process"] = init["patchrun_after"] / init["in_process_after"]
        print("Init: patchrun / in-process %.2f" % summary["init_patchrun_over_in_process"])

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"rate": RATE, "block": BLOCK, "runs": args.runs, "builds": builds, "levels": levels, "presets": rows,
                       "summary": summary}, f, indent=1)
        print("table written to " + args.json)


if __name__ == "__main__":
    main()
