# The kernel lane's checks, run as root inside the guest (scripts/kernel-lane.sh boots it;
# tests/kernel/guest-init.c starts this). The host's root is read-only here; /tmp, /run
# and /dev are the guest's own. Every check prints one line "LANE ok|FAIL name[: why]";
# "LANE info ..." lines are measurements; "LANE end" says the script got to its end.
# The checks look at exit codes and at the emulated devices' memory, never at wording.
set -u
R=${zandri_root:?}
B=${zandri_build:?}/bin
L=${zandri_lane:?}
export HOME=/tmp/home XDG_CONFIG_HOME=/tmp/config XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cd /tmp || exit 1

ok() { echo "LANE ok $*"; }
fail() { echo "LANE FAIL $*"; }
info() { echo "LANE info $*"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
ctl() { timeout 60 "$B/zandrictl" "$@" >/tmp/out 2>/tmp/err; }
# "check NAME COMMAND...": one result line for the command's success.
# Once the devices have no nodes, every later check fails at once instead of waiting.
check() {
  local name=$1
  shift
  why=""
  if [ -n "${no_nodes:-}" ]; then
    fail "$name: not run, the bridged devices have no hidraw nodes"
  elif "$@"; then ok "$name"; else
    fail "$name${why:+: $why}"
    return 1
  fi
}
info "kernel $(uname -r), modules: $(tr '\n' ' ' </proc/modules | grep -o -E '(^| )(hid_generic|uhid|hid) ' | tr -d '\n')"

# --- the bridge: the four models plus a keyboard under a foreign identity -----------------
coproc BR { exec "$B/zandri_uhid" mouse keyboard pad hd foreign=keyboard@1234:5678 2>>/tmp/bridge.log; }
# Plain descriptors: a coprocess's own are closed in subshells such as $(...).
exec 7>&"${BR[1]}" 8<&"${BR[0]}"
bridge() {
  local line
  echo "$*" >&7
  read -r -t 20 -u 8 line || line="error no answer"
  echo "$line"
}
read -r -t 20 -u 8 first || first="no answer"
# The node of a bridged device: the bridge names each device in its unique id.
node_of() {
  local d
  for d in /sys/class/hidraw/hidraw*; do
    grep -qx "HID_UNIQ=$1" "$d/device/uevent" 2>/dev/null && basename "$d"
  done
}
wait_for() { # wait_for SECONDS COMMAND...: polls every 0.2 s
  local end=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.2
  done
}
has_node() { [ -n "$(node_of "$1")" ]; }
nodes_for_all() { for n in mouse keyboard mousepad hd foreign; do [ -n "$(node_of $n)" ] || return 1; done; }
t=$(now)
bridge_up() {
  [ "$first" = ready ] || { why="bridge: $first $(tail -1 /tmp/bridge.log)"; return 1; }
  wait_for 15 nodes_for_all || { why="nodes: $(ls /sys/class/hidraw | tr '\n' ' ') (is hid-generic loaded?)"; return 1; }
}
check "five bridged devices get a /dev/hidraw node each" bridge_up || no_nodes=1
[ -z "${no_nodes:-}" ] && info "hidraw nodes appeared $(since "$t") s after the bridge started"

# --- zandrictl list and info ----------------------------------------------------------------
list_ok() {
  ctl list || { why="exit $?: $(head -c 200 /tmp/err)"; return 1; }
  local want=(vid_0c45\&pid_7643\&mi_01\&col04 vid_0c45\&pid_7643\&mi_01\&col03 vid_0c45\&pid_6627\&mi_01\&col04
    vid_0c45\&pid_6627\&mi_01\&col03 vid_ffff\&pid_ffff\&mi_01\&col04 vid_ffff\&pid_ffff\&mi_01\&col03
    vid_0d8c\&pid_01da\&mi_03)
  local w node
  for w in "${want[@]}"; do
    grep -qi "/dev/hidraw[0-9]*#$w\b" /tmp/out || { why="no $w in: $(tr '\n' ' ' </tmp/out | head -c 400)"; return 1; }
  done
  grep -qi "vid_1234" /tmp/out && { why="the foreign device is listed"; return 1; }
  # Each path sits on the node of its own device.
  for w in mouse:7643 mousepad:6627 hd:01da; do
    node=$(node_of "${w%%:*}")
    grep -qi "/dev/$node#vid_[0-9a-f]*&pid_${w#*:}" /tmp/out || { why="${w%%:*} is not on /dev/$node"; return 1; }
  done
  # Each line names its family's kind (the words the list uses for them).
  grep -i "pid_7643" /tmp/out | grep -qi mouse && grep -i "pid_6627" /tmp/out | grep -qi pad &&
    grep -i "pid_01da" /tmp/out | grep -qi "hd\|headset" && grep -i "pid_ffff" /tmp/out | grep -qi keyboard ||
    { why="kinds: $(tr '\n' ' ' </tmp/out | head -c 400)"; return 1; }
}
check "zandrictl list shows every interface and collection on the real nodes" list_ok
info_ok() {
  ctl --family "$1" info || { why="exit $?: $(head -c 200 /tmp/err)"; return 1; }
  [ -s /tmp/out ] || { why="no output"; return 1; }
}
for f in mouse keyboard MousePad HD; do check "zandrictl info --family $f" info_ok "$f"; done

# --- settings through the real nodes, checked in the model's memory -------------------------
mem() { bridge config "$@" | sed -n 's/^ok //p'; }
dpi_ok() {
  ctl dpi set 2 1600 || { why="exit $?: $(head -c 200 /tmp/err)"; return 1; }
  local block
  block=$(mem mouse 0 75)
  # Stage 2's DPI index sits at byte 16 of the selected profile's block: (1600 - 200) / 100.
  [ "${block:32:2}" = 0e ] || { why="byte 16 is ${block:32:2}, not 0e"; return 1; }
}
check "zandrictl dpi set reaches the mouse" dpi_ok
light_ok() {
  ctl light set --family "$1" --effect 1 --colour 12ab34 --brightness 3 || {
    why="exit $?: $(head -c 200 /tmp/err)"
    return 1
  }
  local block
  block=$(mem "$2" 0 9)
  [ "${block:2:4}" = 0103 ] && [ "${block:12:6}" = 12ab34 ] || { why="block starts $block"; return 1; }
}
check "zandrictl light set reaches the mouse" light_ok mouse mouse
check "zandrictl light set reaches the keyboard" light_ok keyboard keyboard
check "zandrictl light set reaches the mouse pad" light_ok MousePad mousepad
check "zandrictl light set reaches the headset" light_ok HD hd
key_ok() {
  ctl key set 3 key:ctrl+c || { why="exit $?: $(head -c 200 /tmp/err)"; return 1; }
  local slot
  slot=$(bridge keymap mouse 0 6 3 | sed -n 's/^ok //p')
  [ "$slot" = 200106 ] || { why="the middle button's slot holds $slot"; return 1; }
}
check "zandrictl key set reaches the mouse's key map" key_ok
profile_ok() {
  ctl light set --colour 0000ff && ctl profile export /tmp/blue.json && ctl --json profile import /tmp/blue.json ||
    { why="setting up: exit $?: $(head -c 200 /tmp/err)"; return 1; }
  local name
  name=$(grep -o '"name" *: *"[^"]*"' /tmp/out | head -1 | sed 's/.*: *"//; s/"$//')
  ctl light set --colour ff0000 || { why="exit $?"; return 1; }
  [ "$(mem mouse 6 3)" = ff0000 ] || { why="red did not reach the mouse"; return 1; }
  ctl profile apply "$name" || { why="apply $name: exit $?: $(head -c 200 /tmp/err)"; return 1; }
  [ "$(mem mouse 6 3)" = 0000ff ] || { why="after applying $name the colour is $(mem mouse 6 3)"; return 1; }
}
check "zandrictl profile apply writes the profile to the mouse" profile_ok

# --- a device that vanishes in the middle of a command -------------------------------------
count() { bridge count "$@" | sed -n 's/^ok //p'; }
midcommand_ok() {
  local t0 code before after state
  before=$(count mouse requests)
  bridge unplug-after mouse 2 >/dev/null
  t0=$(now)
  ctl dpi set 2 1800
  code=$?
  info "unplugged during 'dpi set': exit $code after $(since "$t0") s"
  after=$(count mouse requests)
  state=$(bridge list)
  bridge plug mouse >/dev/null
  # The command must have reached the device and the device must have vanished under it.
  [ "$((after - before))" -eq 2 ] || { why="the mouse served $((after - before)) reports, not 2"; return 1; }
  [[ $state == *mouse:unplugged* ]] || { why="the mouse did not vanish: $state"; return 1; }
  wait_for 15 has_node mouse || { why="mouse did not come back"; return 1; }
  case $code in
  0) why="the command said it was done" && return 1 ;;
  124) why="the command hung" && return 1 ;;
  1[2-9][0-9]) why="the command crashed (exit $code)" && return 1 ;;
  esac
}
check "an unplug in the middle of a command fails it honestly" midcommand_ok

# --- a user without access to the nodes -------------------------------------------------------
denied_ok() {
  local code
  timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp XDG_CONFIG_HOME=/tmp/nobody \
    XDG_RUNTIME_DIR=/tmp/nobody-run "$B/zandrictl" info >/tmp/out 2>/tmp/err
  code=$?
  [ $code -eq 5 ] || { why="exit $code: $(head -c 200 /tmp/err)"; return 1; }
  grep -qi "udev" /tmp/err || { why="does not say how to get access: $(head -c 200 /tmp/err)"; return 1; }
}
mkdir -p /tmp/nobody /tmp/nobody-run && chown 65534:65534 /tmp/nobody /tmp/nobody-run
check "a user without access gets exit 5 and the way to access" denied_ok

# --- the udev rule on the real nodes -----------------------------------------------------------
mount -t tmpfs tmpfs /etc/udev/rules.d && cp "$L/70-zandri.rules" /etc/udev/rules.d/
uaccess() { udevadm test "/sys/class/hidraw/$(node_of "$1")" 2>&1 | grep -a -E '^(CURRENT_)?TAGS=' | grep -q uaccess; }
rule_ok() { uaccess "$1" || why="udevadm test shows no uaccess tag on /dev/$(node_of "$1")"; }
for d in mouse mousepad hd; do check "udev rule tags the $d's node uaccess" rule_ok "$d"; done
foreign_ok() { ! uaccess foreign || why="the foreign device got uaccess"; }
check "udev rule leaves a foreign device alone" foreign_ok

# --- the program ---------------------------------------------------------------------------------
# While the program runs, info is its answer: one entry per device it has (per tile).
families() { timeout 30 "$B/zandrictl" --json info 2>/dev/null | grep -o '"family" *: *"[A-Za-z]*"' | sed 's/.*"\([A-Za-z]*\)"$/\1/'; }
tile() { families | grep -qx "$1"; }
no_tile() { local f; f=$(families) && [ -n "$f" ] && ! grep -qx "$1" <<<"$f"; }
# A fresh configuration: the default profiles, whose lighting the program animates.
export XDG_CONFIG_HOME=/tmp/config-program
t=$(now)
zandri=""
[ -z "${no_nodes:-}" ] && { "$B/zandri" >/tmp/zandri.log 2>&1 & zandri=$!; }
program_ok() {
  local f
  for f in mouse keyboard MousePad HD; do
    wait_for 60 tile "$f" || { why="$f not found: $(tail -c 300 /tmp/zandri.log)"; return 1; }
  done
}
check "the program finds every bridged device" program_ok
[ -z "${no_nodes:-}" ] && info "program start to every device answered: $(since "$t") s"
replug_ok() {
  local t0
  t0=$(now)
  bridge unplug mousepad >/dev/null
  wait_for 30 no_tile MousePad || { why="the pad stayed after its unplug"; return 1; }
  info "pad gone from the program $(since "$t0") s after its unplug"
  t0=$(now)
  bridge plug mousepad >/dev/null
  wait_for 30 tile MousePad || { why="the pad did not come back"; return 1; }
  info "pad back in the program $(since "$t0") s after its replug"
}
check "the program drops an unplugged device and takes it back on replug" replug_ok
stream_ok() {
  local a b c d t0 t1
  t0=$(now)
  a=$(count mousepad frames)
  c=$(count hd chip)
  sleep 5
  b=$(count mousepad frames)
  d=$(count hd chip)
  t1=$(since "$t0")
  info "through the kernel: $(awk -v n=$((b - a)) -v t="$t1" 'BEGIN { printf "%.0f", n / t }') pad frames/s," \
    "$(awk -v n=$((d - c)) -v t="$t1" 'BEGIN { printf "%.0f", n / t }') headset chip reports/s"
  [ $((b - a)) -gt 0 ] || { why="no lighting frames reached the pad"; return 1; }
  # Unplugged while it streams; the program must carry on and take the pad back.
  bridge unplug-after mousepad 3 >/dev/null
  sleep 3
  [[ $(bridge list) == *mousepad:unplugged* ]] || { why="the pad did not vanish while streaming"; return 1; }
  kill -0 $zandri 2>/dev/null || { why="the program ended: $(tail -c 300 /tmp/zandri.log)"; return 1; }
  bridge plug mousepad >/dev/null
  wait_for 30 tile MousePad || { why="the pad did not come back after vanishing mid-stream"; return 1; }
  tile mouse || { why="the program stopped answering"; return 1; }
}
check "an unplug in the middle of the lighting stream ends cleanly" stream_ok
code=0
gone() { ! kill -0 "$zandri" 2>/dev/null; }
if [ -n "$zandri" ]; then
  kill "$zandri" 2>/dev/null
  wait_for 20 gone || { kill -9 "$zandri" 2>/dev/null; code=hang; }
  wait "$zandri" 2>/dev/null
  status=$?
  [ "$code" = hang ] || code=$status
fi
# 143: ended by the signal itself, which is a clean end for a program that leaves it default.
exit_ok() { [ "$code" = 0 ] || [ "$code" = 143 ] || why="exit $code: $(tail -c 300 /tmp/zandri.log)"; }
check "the program ends cleanly on SIGTERM" exit_ok

# The same stream on the virtual bus, in this same emulated machine (ZANDRI_LANE_COMPARE=1:
# it costs about a minute more, so CI leaves it out).
if [ "${zandri_compare:-0}" = 1 ] && [ -z "${no_nodes:-}" ]; then
  if [ -x "$B/app_family_load_bench" ]; then
    timeout 240 "$B/app_family_load_bench" --benchmark_filter=AllFour >/tmp/bench.out 2>&1
    for v in Shown Hidden; do
      line=$(grep -a "BM_AllFourAnimatingWindow$v" /tmp/bench.out | head -1)
      pad=$(grep -o 'pad_frames_per_s=[0-9.]*[kM]\?' <<<"$line" | cut -d= -f2)
      chip=$(grep -o 'headset_chip_reports_per_s=[0-9.]*[kM]\?' <<<"$line" | cut -d= -f2)
      info "virtual bus, window ${v,,}: ${pad:-?} pad frames/s, ${chip:-?} headset chip reports/s"
    done
  else
    info "no $B/app_family_load_bench (configure with -DZANDRI_BENCH=ON) to compare with"
  fi
fi

bridge quit >/dev/null
echo "LANE end"
