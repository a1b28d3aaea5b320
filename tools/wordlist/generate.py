#!/usr/bin/env python3
"""Writes the word list that "randomword" draws from (src/objects/control/WordList.inc).

Every entry is a made-up word of 4 to 7 letters a-z that reads as one of 14
patterns of consonant (C) and vowel (V) slots; at most one slot holds a letter
pair instead. The table has fixed counts per length, each length spread evenly
over the index range, letters used about equally, and some rows fixed.

The seed is fixed, so every run writes the same file. The table is checked
against every rule before it is written; a table that breaks one is refused.

Usage: generate.py --out FILE
"""

import argparse
import random
import sys

SEED = 20261216
SIZE = 10000
VOWELS = "aeiou"
CONSONANTS = "bcdfghjklmnpqrstvwxyz"
PAIRS = ["ch", "ph", "qu", "sh", "th", "ts"]
PATTERNS = ["CVCV", "CVVC", "VCCV", "VCVC",
            "CVCCV", "CVCVC", "CVVCV", "VCCVC", "VCVCC", "VCVCV",
            "CVCVCV", "CVCVVC", "VCCVCV", "VCVCVC"]
LENGTH_COUNTS = {4: 1937, 5: 3927, 6: 3281, 7: 855}

# Entries of each slot count (4-slot patterns make words of 4 letters, or 5 with
# a pair, and so on), chosen so that each pattern serves about 1 entry in 14.
SLOT_TOTALS = {4: 2850, 5: 4293, 6: 2857}
# Pair entries among them: 4-slot ones are the 5-letter words beyond the 5-slot
# ones, and so on.
PAIRED = {4: SLOT_TOTALS[4] - LENGTH_COUNTS[4],
          5: SLOT_TOTALS[5] - (LENGTH_COUNTS[5] - (SLOT_TOTALS[4] - LENGTH_COUNTS[4])),
          6: LENGTH_COUNTS[7]}

# A pair in these slots always reads as two letters of a pattern without a pair
# (a pair closing VCVC reads as VCVCC, and so on), so no pair is put there.
UNREADABLE_PAIR_SLOTS = {("VCVC", 3), ("CVVCV", 2), ("VCVCV", 4)}

# (index, word, pattern, pair slot or None)
FIXED_ROWS = [
    (0, "hedaf", "CVCVC", None),
    (1, "nanu", "CVCV", None),
    (2, "bagup", "CVCVC", None),
    (3, "wataub", "CVCVVC", None),
    (4, "imehaf", "VCVCVC", None),
    (6, "ulbth", "VCCV", 3),
    (37, "sehuphl", "CVCVVC", 4),
    (69, "athmi", "VCCV", 1),
    (134, "thuwiux", "CVCVVC", 0),
    (9998, "yiap", "CVVC", None),
    (9999, "jazi", "CVCV", None),
]

# Limits the checks hold the table to.
VOWEL_RANGE = (4300, 4700)
CONSONANT_RANGE = (1100, 1350)
PAIR_RANGE = (2500, 3050)
PATTERN_RANGE = (650, 780)
BLOCK = 1000
BLOCK_TOLERANCE = 0.10


def parse(word):
    """The canonical reading: (pattern, pair slot or None, slot texts), preferring no
    pair, then patterns in table order, then the earliest pair slot; None when the
    word reads as no pattern. The C++ test reads words the same way."""
    def fits(pattern, pair_slot):
        slots, at = [], 0
        for k, kind in enumerate(pattern):
            if k == pair_slot:
                piece = word[at:at + 2]
                if piece not in PAIRS:
                    return None
            else:
                piece = word[at:at + 1]
                if piece == "" or piece not in (VOWELS if kind == "V" else CONSONANTS):
                    return None
            slots.append(piece)
            at += len(piece)
        return slots if at == len(word) else None

    for pattern in PATTERNS:
        if len(pattern) == len(word):
            slots = fits(pattern, None)
            if slots:
                return pattern, None, slots
    for pattern in PATTERNS:
        if len(pattern) + 1 == len(word):
            for slot in range(len(pattern)):
                slots = fits(pattern, slot)
                if slots:
                    return pattern, slot, slots
    return None


def length_schedule(rng_free_positions):
    """Lengths for the free positions: each position takes the length furthest
    behind its even share so far, which spreads every length over the range."""
    fixed = {}
    for _, word, _, _ in FIXED_ROWS:
        fixed[len(word)] = fixed.get(len(word), 0) + 1
    totals = {n: LENGTH_COUNTS[n] - fixed.get(n, 0) for n in LENGTH_COUNTS}
    free = len(rng_free_positions)
    given = {n: 0 for n in totals}
    schedule = []
    for k in range(free):
        best = max(totals, key=lambda n: (totals[n] * (k + 1) / free - given[n], -n))
        given[best] += 1
        schedule.append(best)
    assert given == totals
    return schedule


def kinds(rng):
    """Per word length, a shuffled list of (pattern, pair slot kind) with exact counts."""
    fixed = [(p, s) for _, _, p, s in FIXED_ROWS]
    by_length = {n: [] for n in LENGTH_COUNTS}
    vowel_slots = sum(p.count("V") * n for p, n in pattern_totals().items())
    # Pair entries placed in a vowel slot, so that each vowel lands near 4,500.
    pairs_total = sum(PAIRED.values())
    vowel_pairs = vowel_slots - 4500 * len(VOWELS)
    pair_in_vowel = [True] * vowel_pairs + [False] * (pairs_total - vowel_pairs)
    # The fixed rows take their share first.
    for p, s in fixed:
        if s is not None:
            pair_in_vowel.remove(p[s] == "V")
    rng.shuffle(pair_in_vowel)

    for slots in (4, 5, 6):
        patterns = [p for p in PATTERNS if len(p) == slots]
        entries = [patterns[k % len(patterns)] for k in range(SLOT_TOTALS[slots])]
        rng.shuffle(entries)
        plain, paired = entries[:SLOT_TOTALS[slots] - PAIRED[slots]], entries[SLOT_TOTALS[slots] - PAIRED[slots]:]
        for p, s in fixed:
            if len(p) == slots:
                (plain if s is None else paired).remove(p)
        by_length[slots] += [(p, None) for p in plain]
        by_length[slots + 1] += [(p, "pair") for p in paired]

    for n in by_length:
        rng.shuffle(by_length[n])
    return by_length, pair_in_vowel


def pattern_totals():
    totals = {}
    for slots, total in SLOT_TOTALS.items():
        patterns = [p for p in PATTERNS if len(p) == slots]
        for k in range(total):
            totals[patterns[k % len(patterns)]] = totals.get(patterns[k % len(patterns)], 0) + 1
    return totals


class Deck:
    """Deals items in shuffled rounds, so each is dealt about equally often."""
    def __init__(self, rng, items):
        self.rng, self.items, self.cards = rng, list(items), []

    def deal(self):
        if not self.cards:
            self.cards = list(self.items)
            self.rng.shuffle(self.cards)
        return self.cards.pop()


def build():
    rng = random.Random(SEED)
    fixed_at = {i: w for i, w, _, _ in FIXED_ROWS}
    free_positions = [i for i in range(SIZE) if i not in fixed_at]
    schedule = length_schedule(free_positions)
    by_length, pair_in_vowel = kinds(rng)
    vowels, consonants, pairs = Deck(rng, VOWELS), Deck(rng, CONSONANTS), Deck(rng, PAIRS)

    table = [None] * SIZE
    used = set(fixed_at.values())
    for i, w in fixed_at.items():
        table[i] = w

    for position, length in zip(free_positions, schedule):
        pattern, pair = by_length[length].pop()
        pair_slot = None
        if pair is not None:
            want = "V" if pair_in_vowel.pop() else "C"
            candidates = [k for k, kind in enumerate(pattern)
                          if kind == want and (pattern, k) not in UNREADABLE_PAIR_SLOTS]
            pair_slot = rng.choice(candidates)
        for _ in range(1000):
            slots = []
            for k, kind in enumerate(pattern):
                if k == pair_slot:
                    slots.append(pairs.deal())
                else:
                    slots.append(vowels.deal() if kind == "V" else consonants.deal())
            word = "".join(slots)
            # The word must be new and read back the way it was built.
            if word not in used and parse(word) == (pattern, pair_slot, slots):
                break
        else:
            sys.exit("generate.py: no fresh word for position %d" % position)
        used.add(word)
        table[position] = word
    return table


def check(table):
    """Every rule the table must meet; returns the list of broken ones."""
    problems = []
    if len(table) != SIZE:
        problems.append("size %d" % len(table))
    if len(set(table)) != len(table):
        problems.append("entries not distinct")
    lengths = {}
    for w in table:
        lengths[len(w)] = lengths.get(len(w), 0) + 1
        if not (4 <= len(w) <= 7) or any(c not in "abcdefghijklmnopqrstuvwxyz" for c in w):
            problems.append("bad entry %r" % w)
    if lengths != LENGTH_COUNTS:
        problems.append("length counts %r" % lengths)

    patterns, letters, paired = {}, {}, 0
    for w in table:
        reading = parse(w)
        if reading is None:
            problems.append("no pattern reads %r" % w)
            continue
        pattern, slot, slots = reading
        patterns[pattern] = patterns.get(pattern, 0) + 1
        paired += slot is not None
        for k, piece in enumerate(slots):
            if k != slot:
                letters[piece] = letters.get(piece, 0) + 1
    for p in PATTERNS:
        if not PATTERN_RANGE[0] <= patterns.get(p, 0) <= PATTERN_RANGE[1]:
            problems.append("pattern %s used %d times" % (p, patterns.get(p, 0)))
    if not PAIR_RANGE[0] <= paired <= PAIR_RANGE[1]:
        problems.append("%d pair entries" % paired)
    for c in VOWELS:
        if not VOWEL_RANGE[0] <= letters.get(c, 0) <= VOWEL_RANGE[1]:
            problems.append("vowel %s used %d times" % (c, letters.get(c, 0)))
    for c in CONSONANTS:
        if not CONSONANT_RANGE[0] <= letters.get(c, 0) <= CONSONANT_RANGE[1]:
            problems.append("consonant %s used %d times" % (c, letters.get(c, 0)))
    if set("".join(table)) != set("abcdefghijklmnopqrstuvwxyz"):
        problems.append("not every letter occurs")

    for start in range(0, SIZE, BLOCK):
        block = table[start:start + BLOCK]
        for n, total in LENGTH_COUNTS.items():
            share = total * BLOCK / SIZE
            got = sum(1 for w in block if len(w) == n)
            if abs(got - share) > share * BLOCK_TOLERANCE:
                problems.append("block %d has %d entries of %d letters" % (start, got, n))

    for i, w, p, s in FIXED_ROWS:
        if table[i] != w:
            problems.append("row %d is %r, not %r" % (i, table[i], w))
        elif parse(w)[:2] != (p, s):
            problems.append("row %d reads as %r" % (i, parse(w)[:2]))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the file to write")
    args = parser.parse_args()

    table = build()
    problems = check(table)
    if problems:
        sys.stderr.write("generate.py: refusing to write a table that breaks its rules:\n")
        for p in problems[:20]:
            sys.stderr.write("  %s\n" % p)
        return 1

    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write("// Written by tools/wordlist/generate.py: do not edit; run the script instead.\n")
        for w in table:
            f.write('"%s",\n' % w)
    return 0


if __name__ == "__main__":
    sys.exit(main())
