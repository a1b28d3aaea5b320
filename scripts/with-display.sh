#!/usr/bin/env bash
# Runs a command on a virtual X display of its own and exits with the command's
# own status:
#   bash scripts/with-display.sh ctest --test-dir build ...
#   XVFB_SCREEN   the screen (default: 1280x1024x24)
#   XVFB_DISPLAY  a display number to take (default: the first free one)
#
# The display never resets: by default Xvfb resets whenever its last client
# disconnects, and refuses the connections that arrive meanwhile, which a suite
# that starts and ends hundreds of X clients on a busy machine meets. Xvfb picks a
# free display number itself (-displayfd), so runs beside each other never take
# the same one, and the command starts only once the display accepts a
# connection. Access needs the cookie in this run's own XAUTHORITY file, as with
# xvfb-run.
#
# Nothing outlives the run: Xvfb and the command get a signal from the kernel when
# this script dies, even by SIGKILL (and the test executables in turn end with
# ctest, their children with them). Exits 1 when the display does not come up,
# saying why.
set -uo pipefail

if (( $# == 0 )); then
    echo "with-display: no command given" >&2
    exit 2
fi

for tool in Xvfb xauth setpriv; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with-display: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

screen="${XVFB_SCREEN:-1280x1024x24}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/lumetra-display.XXXXXX")"
xvfb_pid=
command_pid=

finish()
{
    if [[ -n "$command_pid" ]]; then
        kill -TERM "$command_pid" 2>/dev/null
        wait "$command_pid" 2>/dev/null
    fi
    if [[ -n "$xvfb_pid" ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap finish EXIT

# Xvfb reads every cookie of its file at its start, whatever display an entry
# names; the client looks for its own display's entry, added once the number is known.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
export XAUTHORITY="$scratch/Xauthority"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

setpriv --pdeathsig KILL -- Xvfb ${XVFB_DISPLAY:+":$XVFB_DISPLAY"} -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp -auth "$XAUTHORITY" \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!

fail()
{
    echo "with-display: $1" >&2
    if [[ -s "$scratch/xvfb.log" ]]; then
        echo "with-display: Xvfb's output:" >&2
        cat "$scratch/xvfb.log" >&2
    fi
    exit 1
}

# Xvfb writes the number once it listens; 60 s is for a machine that is very busy.
number=
for (( i = 0; i < 600; ++i )); do
    number="$(head -n 1 "$scratch/display" 2>/dev/null)"
    [[ "$number" =~ ^[0-9]+$ ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended before it took a display"
    sleep 0.1
done
[[ "$number" =~ ^[0-9]+$ ]] || fail "Xvfb took no display within 60 s"

xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$number"

# A connection is what the tests need, so that is what is waited for.
if command -v xdotool >/dev/null 2>&1; then
    for (( i = 0; i < 600; ++i )); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb on $DISPLAY ended before it took a connection"
        sleep 0.1
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the display $DISPLAY did not accept a connection within 60 s"
fi

echo "with-display: $DISPLAY ($screen, never resets) is up"

# In the background, so that a signal to this script reaches the trap at once and
# is passed on; with the default handling of SIGINT, which bash would otherwise
# have it ignore (Ctrl+C reaches it through the terminal as before).
env --default-signal=INT,QUIT setpriv --pdeathsig TERM -- "$@" &
command_pid=$!
trap 'kill -INT "$command_pid" 2>/dev/null' INT
trap 'kill -TERM "$command_pid" 2>/dev/null' TERM

# A wait cut short by a trapped signal returns above 128 with the command still
# running: then it waits again, and the command's own status is the one kept.
status=0
while :; do
    wait "$command_pid"
    status=$?
    kill -0 "$command_pid" 2>/dev/null && continue
    if (( status > 128 )); then
        wait "$command_pid" 2>/dev/null
        own=$?
        (( own != 127 )) && status=$own
    fi
    break
done
command_pid=
exit "$status"
