# Helpers of the tests that run the program as a process of its own: a private
# home and settings, starting qdx with a driver script (debug builds), and
# waiting with a time limit instead of fixed sleeps.
# Usage in a test: source lib.sh QDX_PATH
set -euo pipefail

QDX=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-process.XXXXXX")
PIDS=()
qv_cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    if [ -n "${QV_KEEP_WORK:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap qv_cleanup EXIT

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
export XDG_STATE_HOME=$WORK/state XDG_CACHE_HOME=$WORK/cache XDG_RUNTIME_DIR=$WORK/run
# The documents must not lie in the temporary folder (saving offers another place).
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$WORK/docs"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# The program turns faults into exceptions itself; a process killed on purpose
# leaves what it holds to the system.
export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Fresh settings: qv_settings [FLAGS [SECONDS]]: the "LoadSave" flags (backups
# are bit 4, on by default) and safe copies every SECONDS (1; 0: none). The run
# count says the program ran before, so no first-run offer takes the answers.
SETTINGS=$WORK/settings.ini
qv_settings() {
    local flags=${1:-6835} seconds=${2:-1}
    local minutes=$((seconds > 0 ? 1 : 0))
    cat >"$SETTINGS" <<INI
[\Software\Quenvale Word Processor\LoadSave]
Flags=$flags
AutoSave=$minutes
DebugAutoSaveSeconds=$seconds
[\Software\Quenvale Word Processor\Internal]
RunCount=1
INI
}
qv_settings

fail() {
    echo "FAIL: $*"
    local f
    for f in "$WORK"/*.log "$WORK"/*.out; do
        [ -e "$f" ] || continue
        echo "---- $f"
        tail -n 40 "$f"
    done
    exit 1
}

# qv_start NAME [ARGS...]: starts qdx with the driver script $WORK/NAME.script
# (log $WORK/NAME.log, output $WORK/NAME.out); QV_PID is its process.
qv_start() {
    local name=$1
    shift
    : >"$WORK/$name.log"
    QV_TEST_DRIVER=$WORK/$name.script QV_TEST_DRIVER_LOG=$WORK/$name.log \
        "$QDX" -lsi -sfn "$SETTINGS" -dss "$@" >"$WORK/$name.out" 2>&1 &
    QV_PID=$!
    PIDS+=("$QV_PID")
}

# qv_wait_log NAME PATTERN [SECONDS]: waits until the log has a line matching.
# tail follows the log as it grows, woken by the kernel rather than by polling
# (a grep and a sleep ten times a second were over a quarter of a command walk's
# processor time), grep ends at the first match; tail ends with qdx, or at the limit.
qv_wait_log() {
    local name=$1 pattern=$2 limit=${3:-90}
    local log=$WORK/$name.log
    local -
    set +o pipefail
    timeout "$limit" tail -n +1 -s 0.1 --pid="$QV_PID" -F "$log" 2>/dev/null | grep -q -m1 -- "$pattern" && return 0
    grep -q -- "$pattern" "$log" 2>/dev/null && return 0
    kill -0 "$QV_PID" 2>/dev/null || fail "qdx ended before '$pattern' appeared in $name.log"
    fail "no '$pattern' in $name.log within $limit s"
}

# qv_wait_exit [SECONDS]: waits for QV_PID to end; its exit status in QV_STATUS.
qv_wait_exit() {
    local limit=${1:-90}
    timeout "$limit" tail -s 0.1 --pid="$QV_PID" -f /dev/null || true
    ! kill -0 "$QV_PID" 2>/dev/null || fail "qdx did not end within $limit s"
    QV_STATUS=0
    wait "$QV_PID" || QV_STATUS=$?
}

# qv_script NAME LINE...: writes the driver script $WORK/NAME.script.
qv_script() {
    local name=$1
    shift
    printf '%s\n' "$@" >"$WORK/$name.script"
}

# A small RTF document.
qv_rtf() {
    printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 %s\\par}' "$2" >"$1"
}
