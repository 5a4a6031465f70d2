# Shared by the e2e scripts (sourced after they set HERE and OUT): a fresh home of
# our own, the clean-up of everything started, screenshots, polling, and a display
# of our own under openbox.

WORK=$(mktemp -d /tmp/qv-e2e.XXXXXX)
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share \
       XDG_STATE_HOME=$WORK/home/.local/state XDG_RUNTIME_DIR=$WORK/run XDG_DOCUMENTS_DIR=$WORK/home/Documents
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
  rm -f "$OUT"/*.xwd
}
trap cleanup EXIT

# A screenshot: the dump is kept for the analysis, the PNG for people.
shot() { xwd -root -silent >"${1%.png}.xwd" 2>/dev/null && python3 "$HERE/xwdshot.py" png "${1%.png}.xwd" "$1"; }
# Polls a condition (a command) every 0.1 s for up to $1 seconds. The pause is a
# read that times out on a pipe nobody writes to: starting a program (sleep) for
# each pause cost more processor time than the condition.
exec {PAUSE_FD}<> <(:)
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ((SECONDS < end)); do "$@" >/dev/null 2>&1 && return 0; read -r -t 0.1 -u "$PAUSE_FD" || true; done
  return 1
}
window_named() { xdotool search --onlyvisible --name "$1" | head -1; }
# xdotool's own status says whether it found one.
has_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# Xvfb at 1280 x 900 on display $QV_E2E_DISPLAY when it is set, else on a free one;
# then openbox where it is installed. The number is chosen here, not by Xvfb's
# -displayfd: that search refuses every display where one of its sockets cannot be
# made (a /tmp/.X11-unix it cannot write, another server starting beside it) and
# can run for minutes before it gives up. A number taken by a server started at
# the same moment makes ours exit at once, and the next number is tried.
start_display() {
  local n tries=0 first=${QV_E2E_DISPLAY:-$((20 + $$ % 60))}
  n=$first
  while ((tries < 12)); do
    if [ -z "${QV_E2E_DISPLAY:-}" ] && { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; }; then
      n=$((n + 1)); tries=$((tries + 1)); continue
    fi
    # shellcheck disable=SC2086  # XVFB_EXTRA: further options, split on blanks
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp ${XVFB_EXTRA:-} >>"$WORK/xvfb.log" 2>&1 &
    local pid=$!
    if wait_for 30 xdpyinfo_or_gone "$n" "$pid" && kill -0 "$pid" 2>/dev/null; then
      PIDS+=("$pid")
      DISPLAYNUM=$n
      break
    fi
    kill "$pid" 2>/dev/null
    [ -n "${QV_E2E_DISPLAY:-}" ] && break
    n=$((n + 1)); tries=$((tries + 1))
  done
  if [ -z "${DISPLAYNUM:-}" ]; then
    echo "FAIL: Xvfb did not start; what it said:"
    tail -n 20 "$WORK/xvfb.log"
    exit 1
  fi
  export DISPLAY=:$DISPLAYNUM
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & PIDS+=($!); sleep 0.5; fi
}
# True once display $1 answers, or once its server $2 has ended.
xdpyinfo_or_gone() { xdpyinfo -display ":$1" >/dev/null 2>&1 || ! kill -0 "$2" 2>/dev/null; }

# The very first start offers the Quick Personalization wizard: "No, I will do it
# later" (Escape), then the note about where to find it (Enter). Waits up to $1
# seconds for the offer; answers 1 when none came.
decline_personalization() {
  wait_for "$1" has_window "Confirm" || return 1
  xdotool windowactivate --sync "$(window_named "Confirm")" 2>/dev/null
  xdotool key --clearmodifiers Escape
  if wait_for 5 has_window "Information"; then
    xdotool windowactivate --sync "$(window_named "Information")" 2>/dev/null
    xdotool key --clearmodifiers Return
  fi
  return 0
}
