#!/bin/sh
# Compiler launcher of the test sources in a tree built with
# LUMETRA_TESTS_SYNTAX_ONLY: runs the compile command it is given (-fsyntax-only,
# which writes the depfile but no object) and, when the check passed, leaves an
# empty file where the object would be. The build tool then sees the source as
# done: an unchanged tree checks nothing again, and a change to the source or to
# a header it includes (the depfile names them) checks it again.
# Other commands of the same targets (the precompiled header) write their own
# output and are left as they are.
out=
checked=
previous=
for arg in "$@"; do
    [ "$previous" = "-o" ] && out="$arg"
    [ "$arg" = "-fsyntax-only" ] && checked=1
    previous="$arg"
done

"$@" || exit

if [ -n "$checked" ] && [ -n "$out" ]; then
    : >"$out"
fi
