#!/bin/sh
# LUMETRA_VECTOR_LEVEL from outside, as patchrun reads it at load: plain holds the
# level to plain, an unknown name is said once on standard error and leaves the
# level the processor has, and no setting says nothing.
#   vector-level.sh PATCHRUN WORKDIR
set -u
patchrun="$1"
work="$2"
mkdir -p "$work"

fail() { echo "vector-level: $*"; exit 1; }

env -u LUMETRA_VECTOR_LEVEL "$patchrun" --vector-level > "$work/own" 2> "$work/own.err" || fail "no setting: exit $?"
own="$(cat "$work/own")"
case "$own" in plain|avx512) ;; *) fail "no setting: printed '$own'" ;; esac
[ ! -s "$work/own.err" ] || fail "no setting: said $(cat "$work/own.err")"

LUMETRA_VECTOR_LEVEL=plain "$patchrun" --vector-level > "$work/plain" 2> "$work/plain.err" || fail "plain: exit $?"
[ "$(cat "$work/plain")" = plain ] || fail "plain: printed '$(cat "$work/plain")'"
[ ! -s "$work/plain.err" ] || fail "plain: said $(cat "$work/plain.err")"

LUMETRA_VECTOR_LEVEL=bogus "$patchrun" --vector-level > "$work/bogus" 2> "$work/bogus.err" || fail "bogus: exit $?"
[ "$(cat "$work/bogus")" = "$own" ] || fail "bogus: printed '$(cat "$work/bogus")', not the processor's '$own'"
[ "$(wc -l < "$work/bogus.err")" -eq 1 ] || fail "bogus: said $(wc -l < "$work/bogus.err") lines: $(cat "$work/bogus.err")"
grep -q '^LUMETRA_VECTOR_LEVEL=bogus is not a level of this build (reference, plain.*); it is ignored, and the level is '"$own"'$' \
    "$work/bogus.err" || fail "bogus: said $(cat "$work/bogus.err")"

# the level held is the one the notes are played at too: a run renders and says nothing more
LUMETRA_VECTOR_LEVEL=bogus "$patchrun" --dump-text > /dev/null 2> "$work/run.err" || fail "bogus run: exit $?"
[ "$(wc -l < "$work/run.err")" -eq 1 ] || fail "bogus run: said $(cat "$work/run.err")"
echo "vector-level: the processor's level $own; plain held; an unknown name said once"
