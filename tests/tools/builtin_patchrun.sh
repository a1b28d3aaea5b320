#!/bin/sh
# patchrun on the built-in patch, from the outside.
#   builtin_patchrun.sh CHECK PATCHRUN KPATCH
# CHECK: params, vars, dump-text, set, modes, bad-set, face, bad-var or tempo. Exits non-zero with a message on a mismatch.
set -u
check=$1
patchrun=$2
kpatch=$3
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"; exit 1; }
count() { test "$(grep -c "$1" "$out")" = "$2" || fail "expected $2 lines matching '$1'"; }
line() { grep -qxF -- "$1" "$out" || fail "no line '$1'"; }

case $check in
params)
    "$patchrun" --builtin --params >"$out" 2>"$err" || fail "exit status $?"
    count '^param ' 130
    count '^listener ' 21
    count '^host ' 106
    line 'param 0 op1carrierfreq 1.000000 3F800000'
    line 'param 2 op1modindex 1.000000 3F800000'
    line 'param 95 monopoly 0.000000 00000000'
    line 'param 102 chorusmix 0.000000 00000000'
    line 'listener l_velcurve 0.000000 00000000'
    line 'host OPR1 op1carrierfreq O1 Freq'
    line 'host OPR1 lfotouch O1 Freq LFO Aftertouch'
    line 'host Global reverbmix Reverb Mix'
    grep -q '^host [^ ]* chorusmix ' "$out" && fail "chorusmix reached the host"
    test "$(grep '^group ' "$out")" = "group OPR1 39
group OPR2 40
group LFO 8
group Macros 6
group Reverb 0
group Global 13" || fail "groups"
    ;;
vars)
    "$patchrun" --builtin --vars >"$out" 2>"$err" || fail "exit status $?"
    count '^var ' 25
    line 'var pitchbendamt 3.000000'
    line 'var font BarlowSemiCondensed-Regular.ttf'
    line 'var darkmode 1.000000'
    line 'var freeze-macros 0.000000'
    ;;
dump-text)
    "$patchrun" --dump-text >"$out" 2>"$err" || fail "exit status $?"
    cmp "$out" "$kpatch" || fail "the dump differs from $kpatch"
    ;;
set)
    "$patchrun" --builtin --blocks 2 --block-size 32 --set op1modfreq=2.7@1 --set lfosyncrate=20@2 \
        --set l_velcurve=-5 --set chorusmix=0.5 --params >"$out" 2>"$err" || fail "exit status $?"
    line 'param 1 op1modfreq 2.000000 40000000'
    line 'param 129 lfosyncrate 16.000000 41800000'
    line 'param 102 chorusmix 0.500000 3F000000'
    line 'listener l_velcurve -2.000000 C0000000'
    ;;
face)
    # The look follows darkmode; the additional controls show on a click's value.
    "$patchrun" --builtin --blocks 2 --block-size 32 --var darkmode=0@1 --attrs image,hide >"$out" 2>"$err" || fail "exit status $?"
    count '^attr [0-9]* container image=LightModeFrame-Simple.png$' 1
    count ' image=SparkMacroLight-76x46.png$' 5
    count ' image=FreezeButtonLight-48x48.png$' 1
    count ' image=MonoPolySwitchLight-106x46.png$' 1
    count '^attr [0-9]*/[0-9]* pitchenvcontrol hide=1$' 1
    count '^attr [0-9]*/[0-9]* sliderui hide=1$' 2
    "$patchrun" --builtin --var darkmode=2 --var freeze-macros=1 --attrs colour_fore,image >"$out" 2>"$err" || fail "exit status $?"
    count '^attr [0-9]* container image=DarkModeFrame-Simple.png$' 1
    count '^attr [0-9]*/[0-9]* knobui colour_fore=7AB9CD$' 6
    ;;
bad-var)
    "$patchrun" --builtin --var nosuch=1 --vars >"$out" 2>"$err"
    status=$?
    test $status -eq 2 || fail "exit status $status, expected 2"
    grep -qxF 'patchrun: --var nosuch=1: no variable nosuch' "$err" || fail "message"
    ;;
tempo)
    # The whole patch loads cleanly; the LFO panel's tempo box is the tempo of the standalone only.
    "$patchrun" --builtin --standalone --blocks 3 --trace tempo --trace standalone_tempo >"$out" 2>"$err" || fail "exit status $?"
    grep -q 'could not create object\|connectObject' "$out" "$err" && fail "load errors"
    count '^trace ' 2
    line 'trace -1 standalone_tempo 104.000000'
    line 'trace -1 tempo 104.000000'
    "$patchrun" --builtin --blocks 3 --trace tempo --trace standalone_tempo >"$out" 2>"$err" || fail "exit status $?"
    grep -q 'could not create object\|connectObject' "$out" "$err" && fail "load errors"
    count '^trace ' 0
    ;;
modes)
    # Note-ons in the very first block sound in either keyboard mode set on the command line.
    dir=$(mktemp -d)
    trap 'rm -rf "$out" "$err" "$dir"' EXIT
    printf '0 0 90 3c 64\n0 3 90 40 64\n0 9 90 43 64\n' >"$dir/chord.midi"
    for mode in 0 1; do
        "$patchrun" --builtin --blocks 40 --block-size 64 --midi "$dir/chord.midi" --set monopoly=$mode \
            --wav "$dir/mode$mode.wav" >"$out" 2>"$err" || fail "exit status $?"
        grep -q '^patchrun: peak left 0\.[0-9]*[1-9]' "$out" || fail "silent with monopoly=$mode"
    done
    if cmp -s "$dir/mode0.wav" "$dir/mode1.wav"; then fail "both modes rendered alike"; fi
    ;;
bad-set)
    "$patchrun" --builtin --set nosuch=1 --params >"$out" 2>"$err"
    status=$?
    test $status -eq 2 || fail "exit status $status, expected 2"
    test "$(wc -l <"$err")" -eq 1 || fail "expected one line on standard error"
    grep -qxF 'patchrun: --set nosuch=1: no parameter nosuch' "$err" || fail "message"
    ;;
*)
    echo "unknown check $check"
    exit 1
    ;;
esac
