#!/usr/bin/env bash
# Installs the packages, builds, and starts the program: on the supported devices
# attached to this machine, or on emulated ones when none is attached. Extra
# arguments go to the program (--simulate[=...] there skips the look for hardware).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" build
bin="$here/build/bin"

# zandrictl list prints a header and one row per supported interface ("slot family ...");
# it exits 3 when there is none and 5 when one is there that this user may not open
# (it then says how to get access, and the program is started on the hardware anyway).
mode=()
case " $* " in
  *" --simulate"*) ;;
  *)
    rc=0
    listing=$("$bin/zandrictl" list) || rc=$?
    rows=$(printf '%s\n' "$listing" | awk 'NR > 1 && $1 ~ /^[0-9]+$/' | wc -l)
    if [ "$rows" -gt 0 ] || [ "$rc" -eq 5 ]; then
      echo "Using the attached devices." >&2
    else
      echo "No supported device attached: using emulated devices." >&2
      mode=(--simulate)
    fi
    ;;
esac

if [ -x "$bin/zandri" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running under xvfb-run." >&2
    exec xvfb-run -a "$bin/zandri" "${mode[@]}" "$@"
  fi
  exec "$bin/zandri" "${mode[@]}" "$@"
fi
# Without the main window, the command-line companion shows the devices.
"$bin/zandrictl" "${mode[@]}" list
exec "$bin/zandrictl" "${mode[@]}" info
