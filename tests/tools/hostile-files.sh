#!/bin/sh
# The preset library against hostile files, through patchrun in a fresh HOME for
# each case: a library cache that does not decode, and links in the user folder
# that lead back into it. Each case: the exit status, the presets listed (each
# once, none lost), no "duplicate" line, the message, and the files left behind.
# With a limit, every run has that much address space at most (a sanitizer's
# shadow memory needs far more, so sanitized builds pass 0: no limit).
#   hostile-files.sh PATCHRUN SOURCE_DIR WORK_DIR [LIMIT_MB]
set -u
patchrun=$1 source=$2 work=$3 limit=${4:-0}
patch="$source/fixture.patch"
tab=$(printf '\t')
failed=0

fail() { echo "$case: $1"; [ -f "$case_dir/out" ] && cat "$case_dir/out"; failed=1; }

# new_home CASE: a home holding one user preset, User.xml, and a started library
# (its cache written by a first run).
new_home() {
    case=$1
    case_dir="$work/$case"
    rm -rf "$case_dir"
    export HOME="$case_dir/home"
    user="$HOME/.local/share/Kelvane/Lumetra FM/Presets"
    cache="$HOME/.config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane"
    mkdir -p "$user"
    cp "$source/presets/Alpha.xml" "$user/User.xml"
    "$patchrun" --blocks 1 --no-preset --list-presets "$patch" > "$case_dir/first" 2>&1 || fail "the first start failed"
    [ -s "$cache" ] || fail "the first start wrote no cache"
}

# run ARGS...: patchrun with the steps, then checks that it ended with status 0
# and listed the user preset exactly once, with no duplicate.
run() {
    (
        [ "$limit" -gt 0 ] && ulimit -v $((limit * 1024))
        exec "$patchrun" --blocks 1 --no-preset "$@" --list-presets "$patch"
    ) > "$case_dir/out" 2>&1
    status=$?
    [ $status -eq 0 ] || fail "exit status $status"
    [ "$(grep -c "^preset${tab}$user/User.xml${tab}" "$case_dir/out")" -eq 1 ] || fail "the user preset is not listed once"
    [ "$(grep -c "^preset${tab}" "$case_dir/out")" -eq 1 ] || fail "other presets listed"
    grep -q "^duplicate${tab}" "$case_dir/out" && fail "a duplicate was reported"
}

unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$work"

# Caches that do not decode: set aside as .bad, byte for byte, and the presets scanned again.
for kind in random empty cut; do
    new_home "cache-$kind"
    case $kind in
        random) head -c 4096 /dev/urandom > "$cache" ;;
        empty) : > "$cache" ;;
        cut) head -c "$(( $(wc -c < "$cache") / 2 ))" "$cache" > "$case_dir/half" && mv "$case_dir/half" "$cache" ;;
    esac
    cp "$cache" "$case_dir/damaged"
    run
    [ "$(grep -cF "$cache is damaged; defaults are used, the file is kept as ZBR_md_lib.kelvane.bad" "$case_dir/out")" -eq 1 ] ||
        fail "the damage was not reported once"
    cmp -s "$case_dir/damaged" "$cache.bad" || fail "the damaged cache was not kept as .bad"
    [ -s "$cache" ] || fail "no new cache was written"
    cmp -s "$case_dir/damaged" "$cache" && fail "the damaged cache is still in place"
    # The next start reads the new cache and keeps the .bad file it has.
    run
    grep -q "is damaged" "$case_dir/out" && fail "the new cache was taken for damaged"
    cmp -s "$case_dir/damaged" "$cache.bad" || fail "the .bad file changed"
done

# Links in the user folder back into itself or above it: rescanned without duplicates.
for link in cycle:.. up:../.. self:. deep/up:../../..; do
    name=${link%%:*} target=${link#*:}
    new_home "link-$(echo "$name" | tr / -)"
    mkdir -p "$(dirname "$user/$name")"
    ln -s "$target" "$user/$name"
    run --rescan
done

exit $failed
