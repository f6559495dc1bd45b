#!/bin/sh
# Runs a test program inside a headless sway of its own: software rendering, no input
# devices, no XWayland, a private runtime folder. sway refuses to run as root, so under
# root (CI) it runs as "nobody"; the test itself stays root and reaches the sockets anyway.
set -u
# Listing the tests (ctest's discovery at build time) needs no compositor.
for a in "$@"; do
  case "$a" in --gtest_list_tests) exec "$@" ;; esac
done
rt=$(mktemp -d /tmp/zandri-sway.XXXXXX) || exit 1
cfg="$rt/config"
printf 'xwayland disable\noutput HEADLESS-1 resolution 1280x800\n' >"$cfg"
if [ "$(id -u)" = 0 ]; then
  chown nobody "$rt"
  run_as="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
else
  run_as=""
fi
chmod 700 "$rt"
XDG_RUNTIME_DIR="$rt" HOME="$rt" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  $run_as sway -c "$cfg" >"$rt/sway.log" 2>&1 &
sway_pid=$!
# sway may ignore a TERM while it starts: it gets two seconds, then KILL.
stop_sway() {
  kill "$sway_pid" 2>/dev/null
  n=0
  while kill -0 "$sway_pid" 2>/dev/null && [ $n -lt 40 ]; do sleep 0.05; n=$((n + 1)); done
  kill -9 "$sway_pid" 2>/dev/null
  wait "$sway_pid" 2>/dev/null
}
cleanup() { stop_sway; rm -rf "$rt"; }
trap cleanup EXIT INT TERM
i=0
while [ $i -lt 200 ]; do
  sock=$(ls "$rt"/sway-ipc.*.sock 2>/dev/null | head -n 1)
  [ -n "$sock" ] && [ -S "$rt/wayland-1" ] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.05
  i=$((i + 1))
done
if [ -z "${sock:-}" ]; then
  echo "in-sway.sh: sway did not start" >&2
  cat "$rt/sway.log" >&2
  exit 1
fi
# The clients get a runtime folder of their own (the compositor's belongs to "nobody") and
# reach the display by its full path.
client_rt=$(mktemp -d /tmp/zandri-client.XXXXXX) || exit 1
cleanup() { stop_sway; rm -rf "$rt" "$client_rt"; }
XDG_RUNTIME_DIR="$client_rt" WAYLAND_DISPLAY="$rt/wayland-1" SWAYSOCK="$sock" XDG_SESSION_TYPE=wayland \
  XDG_CURRENT_DESKTOP=sway "$@"
