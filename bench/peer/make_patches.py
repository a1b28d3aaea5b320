#!/usr/bin/env python3
"""Writes the chain graph for both engines: N parallel two-operator FM chains
(osc~ -> *~ -> +~ -> osc~ -> *~) summed into the left channel of dac~, and an
empty graph (dac~ alone, plus what the run needs) whose cost is subtracted.

    make_patches.py CHAINS SECONDS OUTDIR [--record FILE]

Every oscillator runs at its frequency on both sides. Pure Data's "osc~" takes its
argument as the frequency; ours runs at what its frequency inlet is given (an
unwired signal inlet reads zeros), so a number sent at load is wired into the first
"osc~" of every chain, and the second is driven by the "+~" signal on both sides.

Pure Data sums fan-in at an inlet; ours takes one connection per inlet, so the
chains meet in one "join~" with CHAINS inlets.

With --record, Pure Data's chain graph also writes its sum to FILE (32-bit float
WAV), to compare with what patchrun renders before any timing."""

import os
import sys

RATE = 48000


def carrier(k):
    return 110.0 + k


def ours(chains):
    lines = ['! canvas_colour="141414", kestro_version="1",']
    connections = []

    def add(text):
        lines.append("+ " + text + ",")
        return len(lines) - 2  # object numbers count from 0, the header is no object

    join = add('arg1="%d", name="join~"' % chains) if chains else None
    dac = add('name="dac~"')

    for k in range(chains):
        number = add('loadbang="1", name="message", text="%g"' % (carrier(k) * 1.5))
        a = add('arg1="%g", name="osc~"' % (carrier(k) * 1.5))
        b = add('arg1="%g", name="*~"' % 100.0)
        c = add('arg1="%g", name="+~"' % carrier(k))
        d = add('name="osc~"')
        e = add('arg1="%g", name="*~"' % (1.0 / 64))
        connections += ["> %d 0 %d 0" % (number, a), "> %d 0 %d 0" % (a, b), "> %d 0 %d 0" % (b, c),
                        "> %d 0 %d 0" % (c, d), "> %d 0 %d 0" % (d, e), "> %d 0 %d %d" % (e, join, k)]

    if chains:
        connections.append("> %d 0 %d 0" % (join, dac))

    return "\n".join(lines + connections) + "\n"


def pd(chains, seconds, record=None):
    lines = ["#N canvas 0 0 800 600 12;"]
    connections = []

    def add(text):
        lines.append("#X %s;" % text)
        return len(lines) - 2

    dac = add("obj 10 10 dac~")
    start = add("obj 10 40 loadbang")
    dsp = add("msg 10 70 \\; pd dsp 1")
    wait = add("obj 10 100 del %d" % int(seconds * 1000))
    quit = add("msg 10 130 \\; pd quit")
    connections += ["#X connect %d 0 %d 0;" % (start, dsp), "#X connect %d 0 %d 0;" % (start, wait)]
    sinks = [dac]

    if record is not None:
        # tabwrite~ into a table from the first block; soundfiler writes it out at the end,
        # before the quit (writesf~ writes from a thread that batch mode may not wait for).
        frames = int(seconds * RATE)
        add("obj 10 160 table rec %d" % frames)
        writer = add("obj 10 190 tabwrite~ rec")
        save = add("msg 10 220 write -bytes 4 %s rec" % record)
        files = add("obj 10 250 soundfiler")
        connections += ["#X connect %d 0 %d 0;" % (start, writer), "#X connect %d 0 %d 0;" % (wait, save),
                        "#X connect %d 0 %d 0;" % (save, files), "#X connect %d 0 %d 0;" % (files, quit)]
        sinks.append(writer)
    else:
        connections.append("#X connect %d 0 %d 0;" % (wait, quit))

    for k in range(chains):
        a = add("obj 10 10 osc~ %g" % (carrier(k) * 1.5))
        b = add("obj 10 10 *~ %g" % 100.0)
        c = add("obj 10 10 +~ %g" % carrier(k))
        d = add("obj 10 10 osc~")
        e = add("obj 10 10 *~ %g" % (1.0 / 64))
        connections += ["#X connect %d 0 %d 0;" % (a, b), "#X connect %d 0 %d 0;" % (b, c),
                        "#X connect %d 0 %d 0;" % (c, d), "#X connect %d 0 %d 0;" % (d, e)]
        connections += ["#X connect %d 0 %d 0;" % (e, sink) for sink in sinks]

    return "\n".join(lines + connections) + "\n"


def main():
    chains, seconds, out = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    record = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--record" else None
    os.makedirs(out, exist_ok=True)

    for name, n in (("chains", chains), ("empty", 0)):
        with open(os.path.join(out, name + ".patch"), "w") as f:
            f.write(ours(n))
        with open(os.path.join(out, name + ".pd"), "w") as f:
            f.write(pd(n, seconds))

    if record is not None:
        with open(os.path.join(out, "record.pd"), "w") as f:
            f.write(pd(chains, seconds, record))


if __name__ == "__main__":
    main()
