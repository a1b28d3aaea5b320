#!/usr/bin/env python3
"""Writes the chain graph for both engines: N parallel two-operator FM chains
(osc~ -> *~ -> +~ -> osc~ -> *~) summed into the left channel of dac~, and an
empty graph (dac~ alone, plus what the run needs) whose cost is subtracted.

    make_patches.py CHAINS SECONDS OUTDIR

Pure Data sums fan-in at an inlet; ours takes one connection per inlet, so the
chains meet in one "join~" with CHAINS inlets."""

import os
import sys


def ours(chains):
    lines = ['! canvas_colour="141414", kestro_version="1",']
    connections = []

    def add(text):
        lines.append("+ " + text + ",")
        return len(lines) - 2  # object numbers count from 0, the header is no object

    join = add('arg1="%d", name="join~"' % chains) if chains else None
    dac = add('name="dac~"')

    for k in range(chains):
        carrier_hz = 110.0 + k
        a = add('arg1="%g", name="osc~"' % (carrier_hz * 1.5))
        b = add('arg1="%g", name="*~"' % 100.0)
        c = add('arg1="%g", name="+~"' % carrier_hz)
        d = add('name="osc~"')
        e = add('arg1="%g", name="*~"' % (1.0 / 64))
        connections += ["> %d 0 %d 0" % (a, b), "> %d 0 %d 0" % (b, c), "> %d 0 %d 0" % (c, d),
                        "> %d 0 %d 0" % (d, e), "> %d 0 %d %d" % (e, join, k)]

    if chains:
        connections.append("> %d 0 %d 0" % (join, dac))

    return "\n".join(lines + connections) + "\n"


def pd(chains, seconds):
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
    connections += ["#X connect %d 0 %d 0;" % (start, dsp), "#X connect %d 0 %d 0;" % (start, wait),
                    "#X connect %d 0 %d 0;" % (wait, quit)]

    for k in range(chains):
        carrier_hz = 110.0 + k
        a = add("obj 10 10 osc~ %g" % (carrier_hz * 1.5))
        b = add("obj 10 10 *~ %g" % 100.0)
        c = add("obj 10 10 +~ %g" % carrier_hz)
        d = add("obj 10 10 osc~")
        e = add("obj 10 10 *~ %g" % (1.0 / 64))
        connections += ["#X connect %d 0 %d 0;" % (a, b), "#X connect %d 0 %d 0;" % (b, c),
                        "#X connect %d 0 %d 0;" % (c, d), "#X connect %d 0 %d 0;" % (d, e),
                        "#X connect %d 0 %d 0;" % (e, dac)]

    return "\n".join(lines + connections) + "\n"


def main():
    chains, seconds, out = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)

    for name, n in (("chains", chains), ("empty", 0)):
        with open(os.path.join(out, name + ".patch"), "w") as f:
            f.write(ours(n))
        with open(os.path.join(out, name + ".pd"), "w") as f:
            f.write(pd(n, seconds))


if __name__ == "__main__":
    main()
