#!/usr/bin/env python3
"""What an idle instance costs: the LV2 plug-in in jalv on a JACK dummy server, with
no note played and no editor, beside Debian's ACE Reasonable Synth (Ardour's LV2
bundle, found with lv2ls) in the same run, and lumetra_bench's in-process
InstrumentIdle cases (the processor alone, without a host around it).

Each jalv runs on its own for --settle seconds (the plug-in loads and its reverb
falls asleep), then the CPU time of each of its threads is read from /proc over
--seconds seconds. The plug-ins take turns run by run, so drifts of the machine's
load fall on all of them alike. With --before OTHER_BUILD, that build's LV2 bundle
(when it has one) takes its turn too. Each thread is shown by its place among the
process's threads and its name, with its wake-ups per second: jalv's JACK thread
(94 a second at 48 kHz in blocks of 512) runs the plug-in's blocks; a JUCE
plug-in also has JUCE's LV2 message thread, which without a plug-in window polls
for messages every millisecond, and JUCE's timer thread.

    idle_cost.py --build BUILD_DIR [--before OTHER_BUILD] [--seconds 20] [--settle 10]
                 [--runs 3] [--period 512] [--json OUT.json]

Needs jackd (jackd2), jalv and lv2ls (lilv-utils) and Ardour's LV2 bundles
(apt-get install -y --no-install-recommends jalv ardour lilv-utils)."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vector_level as vector_levels  # noqa: E402

LUMETRA_URI = "https://www.kelvane.com/plugins/lumetra-fm"
ACE_NAME = "ACE Reasonable Synth"
RATE = 48000
GOAL_PERCENT, LEAST_PERCENT, GOAL_RATIO = 1.0, 2.0, 2.0


def lv2_bundles_of(build):
    """The folder holding the build's LV2 bundle, or None."""
    folder = os.path.abspath(os.path.join(build, "src", "plugin", "lumetra_plugin_artefacts", "Release", "LV2"))
    return folder if os.path.isdir(os.path.join(folder, "Lumetra FM.lv2")) else None


def ace_uri():
    """The URI lv2ls lists for ACE Reasonable Synth (the lists come in the same order)."""
    uris = subprocess.run(["lv2ls"], capture_output=True, text=True, check=True).stdout.split("\n")
    names = subprocess.run(["lv2ls", "--names"], capture_output=True, text=True, check=True).stdout.split("\n")
    for uri, name in zip(uris, names):
        if name.strip() == ACE_NAME:
            return uri.strip()
    sys.exit("idle_cost: lv2ls lists no %s: install Ardour (apt-get install ardour)" % ACE_NAME)


def thread_ticks(pid):
    """{thread id: (name, user + system clock ticks, context switches)} of a running process."""
    ticks = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                switches = sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
        except OSError:
            continue  # the thread ended meanwhile
        # the name stands in parentheses and may hold spaces
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ticks[int(tid)] = (name, int(fields[11]) + int(fields[12]), switches)
    return ticks


class JackServer:
    """A JACK dummy server of its own name, so other JACK users on the machine are left alone."""

    def __init__(self, period):
        self.name = "lumetra-idle-%d" % os.getpid()
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(RATE),
                                         "-p", str(period)], stdout=self.log, stderr=subprocess.STDOUT)
        env = dict(os.environ, JACK_DEFAULT_SERVER=self.name, JACK_NO_START_SERVER="1")
        for _ in range(50):
            if self.process.poll() is not None:
                break
            try:
                if subprocess.run(["jack_lsp"], env=env, capture_output=True, timeout=5).returncode == 0:
                    return
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.2)
        self.stop()
        self.log.seek(0)
        sys.exit("idle_cost: the JACK dummy server did not start: " + self.log.read().decode(errors="replace"))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def measure_jalv(server, lv2_path, uri, home, settle, seconds):
    """One idle jalv: (per cent of a core in total, {thread name: per cent})."""
    env = dict(os.environ, JACK_DEFAULT_SERVER=server.name, JACK_NO_START_SERVER="1", LV2_PATH=lv2_path, HOME=home)
    # jalv reads commands from its standard input: an open pipe keeps it running
    jalv = subprocess.Popen(["jalv", "-n", "idle", uri], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)
    try:
        time.sleep(settle)
        if jalv.poll() is not None:
            sys.exit("idle_cost: jalv %s ended early (exit code %s)" % (uri, jalv.returncode))
        before, start = thread_ticks(jalv.pid), time.monotonic()
        time.sleep(seconds)
        after, end = thread_ticks(jalv.pid), time.monotonic()
    finally:
        jalv.stdin.close()
        jalv.terminate()
        try:
            jalv.wait(timeout=10)
        except subprocess.TimeoutExpired:
            jalv.kill()
            jalv.wait()

    per_tick = 100.0 / os.sysconf("SC_CLK_TCK") / (end - start)
    threads = {}
    # Several threads share jalv's name: each is told by its place among the threads.
    for k, tid in enumerate(sorted(after)):
        name, ticks, switches = after[tid]
        was = before.get(tid, (name, 0, 0))
        threads["%d:%s" % (k, name)] = ((ticks - was[1]) * per_tick, (switches - was[2]) / (end - start))
    return sum(cpu for cpu, _ in threads.values()), threads


def in_process(build):
    """lumetra_bench's InstrumentIdle cases: {case: per cent of a core}, or {} without them."""
    bench = os.path.join(build, "bench", "lumetra_bench")
    if not os.access(bench, os.X_OK):
        return {}
    listed = subprocess.run([bench, "--benchmark_list_tests"], capture_output=True, text=True).stdout.split("\n")
    if not any(line.startswith("InstrumentIdle/") for line in listed):
        return {}
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        done = subprocess.run([bench, "--benchmark_filter=^InstrumentIdle/", "--benchmark_out=" + out.name,
                               "--benchmark_out_format=json"], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("idle_cost: lumetra_bench failed: " + done.stderr.strip())
        figures = json.load(open(out.name))
    return {b["name"].replace("/min_time:2.000", ""): b["core_percent"] for b in figures["benchmarks"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--before", default=None, help="another build, measured in the same run for comparison")
    parser.add_argument("--seconds", type=float, default=20.0, help="seconds of idling measured per jalv run")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds each jalv idles before the measurement")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--period", type=int, default=512, help="JACK's block length")
    parser.add_argument("--json", default=None, help="write the figures to this file")
    args = parser.parse_args()

    for tool in ("jackd", "jack_lsp", "jalv", "lv2ls"):
        if shutil.which(tool) is None:
            sys.exit("idle_cost: %s is missing (apt-get install -y --no-install-recommends jalv ardour lilv-utils)" % tool)

    plugins = {"ACE Reasonable Synth": (os.environ.get("LV2_PATH", "/usr/lib/lv2:/usr/local/lib/lv2"), ace_uri())}
    after = lv2_bundles_of(args.build)
    if after is None:
        sys.exit("idle_cost: %s has no LV2 bundle: build with scripts/build.sh first" % args.build)
    plugins["after"] = (after, LUMETRA_URI)
    if args.before:
        before = lv2_bundles_of(args.before)
        if before is None:
            print("idle_cost: %s has no LV2 bundle: only its in-process cases are measured" % args.before)
        else:
            plugins["before"] = (before, LUMETRA_URI)

    work = tempfile.mkdtemp(prefix="lumetra-idle-")
    totals = {name: [] for name in plugins}
    threads = {name: [] for name in plugins}
    server = JackServer(args.period)
    try:
        for run in range(args.runs):
            for name, (lv2_path, uri) in plugins.items():
                home = os.path.join(work, "home-%s-%d" % (name.split()[0], run))
                os.makedirs(home)  # the plug-in's settings stay out of the user's
                total, by_thread = measure_jalv(server, lv2_path, uri, home, args.settle, args.seconds)
                totals[name].append(total)
                threads[name].append(by_thread)
            print("run %d of %d: %s" % (run + 1, args.runs, ", ".join("%s %.2f %%" % (n, t[-1]) for n, t in totals.items())),
                  flush=True)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    inside = {"after": in_process(args.build)}
    if args.before:
        inside["before"] = in_process(args.before)

    print()
    print("Idle, no note and no editor, jalv on a JACK dummy server at %d Hz in blocks of %d: per cent of one core,"
          " median of %d runs of %g s" % (RATE, args.period, args.runs, args.seconds))
    print("vector level: after %s" % vector_levels.of_build(args.build) + (", before %s" % vector_levels.of_build(args.before) if args.before else ""))
    medians = {name: statistics.median(t) for name, t in totals.items()}
    ace = medians["ACE Reasonable Synth"]
    for name, median in medians.items():
        names = sorted({n for run in threads[name] for n in run})
        parts = ", ".join("%s %.2f %% (%.0f wake-ups/s)" % (n, statistics.median(run.get(n, (0.0, 0.0))[0] for run in threads[name]),
                                                            statistics.median(run.get(n, (0.0, 0.0))[1] for run in threads[name]))
                          for n in names if any(run.get(n, (0.0, 0.0))[0] > 0.0 for run in threads[name]))
        print("  %-22s %6.2f %%  (%.1fx ACE)" % (name, median, median / ace if ace > 0 else 0.0))
        print("      threads: %s" % parts)
    print()
    for side, cases in inside.items():
        for case, percent in cases.items():
            print("  in-process %-6s %-32s %6.3f %%" % (side, case, percent))

    summary = {"jalv_median_percent": medians, "in_process_percent": inside}
    ours = medians["after"]
    sleeping = [p for case, p in inside["after"].items() if "awake:0" in case]
    print()
    print("goals: in jalv at most %gx ACE (%.2f %%: %s) and at most %g %% of a core (%s; least %g %%: %s);"
          " in-process at most %g %% (%s)"
          % (GOAL_RATIO, GOAL_RATIO * ace, "met" if ours <= GOAL_RATIO * ace else "missed", GOAL_PERCENT,
             "met" if ours <= GOAL_PERCENT else "missed", LEAST_PERCENT, "met" if ours <= LEAST_PERCENT else "missed",
             GOAL_PERCENT, "met" if sleeping and max(sleeping) <= GOAL_PERCENT else "missed"))

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"rate": RATE, "period": args.period, "runs": args.runs, "seconds": args.seconds,
                       "jalv_percent": totals, "threads": threads, "summary": summary}, f, indent=1)
        print("figures written to " + args.json)


if __name__ == "__main__":
    main()
