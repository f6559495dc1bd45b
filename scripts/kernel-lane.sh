#!/usr/bin/env bash
# The kernel lane: boots Debian's own kernel under qemu (TCG, no KVM needed), with this
# machine's root mounted read-only over 9p, plugs the emulated devices into the kernel's
# HID core through /dev/uhid (build/bin/zandri_uhid) and runs zandrictl and the program
# against the real /dev/hidraw nodes (tests/kernel/guest.sh). One line per check, then
# "N passed, N failed"; exits 1 on any failure. qemu's own status says nothing, so the
# result is read from the guest's serial output.
#
#   bash scripts/kernel-lane.sh [BUILD_DIR]        (default: build; built when missing)
#   ZANDRI_LANE_SKIP_MODULE=hid-generic   boot without that module (the lane must fail)
#   ZANDRI_LANE_RULE=FILE                 test this udev rule instead of packaging/'s
#   ZANDRI_LANE_COMPARE=1                 also measure the lighting stream on the virtual bus in the guest
#   ZANDRI_LANE_TIMEOUT=SECONDS           give up on the guest after this long (300, 600 to compare)
#   ZANDRI_KERNEL_CACHE=DIR               where kernels are kept (/var/cache/zandri-kernel)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$here" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
cache=${ZANDRI_KERNEL_CACHE:-/var/cache/zandri-kernel}
started=$(date +%s.%N)
elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

bash "$here/scripts/install-deps.sh"
for bin in zandrictl zandri zandri_uhid; do
  if [ ! -x "$build/bin/$bin" ]; then
    nice bash "$here/scripts/build.sh" "$build"
    break
  fi
done

# --- the kernel: Debian's current generic image, kept per version -------------------------
meta=linux-image-amd64
image=$(apt-cache depends "$meta" 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
version=$(apt-cache show --no-all-versions "$image" 2>/dev/null | awk '/^Version:/ { print $2; exit }')
if [ -z "$image" ] || [ -z "$version" ]; then
  apt-get update -qq
  image=$(apt-cache depends "$meta" | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  version=$(apt-cache show --no-all-versions "$image" | awk '/^Version:/ { print $2; exit }')
fi
kdir="$cache/${image}_$version"
# Modules the guest loads, in order: virtio and 9p for the root, then the HID core.
modules=(drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_modern_dev
  drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci net/9p/9pnet net/9p/9pnet_virtio
  fs/netfs/netfs fs/fscache/fscache fs/9p/9p drivers/hid/hid drivers/hid/hid-generic drivers/hid/uhid)
if [ ! -f "$kdir/done" ]; then
  t=$(date +%s.%N)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get download "$image=$version" >/dev/null 2>&1) ||
    (cd "$work" && apt-get update -qq && apt-get download "$image=$version" >/dev/null)
  kver=${image#linux-image-}
  mkdir -p "$kdir.part/modules"
  globs=("./boot/vmlinuz-$kver")
  for m in "${modules[@]}"; do globs+=("./lib/modules/$kver/kernel/$m.ko"); done
  dpkg-deb --fsys-tarfile "$work"/*.deb | tar -x -C "$work" "${globs[@]}"
  cp "$work/boot/vmlinuz-$kver" "$kdir.part/vmlinuz"
  for m in "${modules[@]}"; do cp "$work/lib/modules/$kver/kernel/$m.ko" "$kdir.part/modules/"; done
  rm -rf "$work" "$kdir"
  trap - EXIT
  touch "$kdir.part/done"
  mv "$kdir.part" "$kdir"
  echo "kernel $image $version fetched and extracted in $(elapsed "$t") s"
else
  echo "kernel $image $version from $kdir"
fi

# --- the initramfs: our static init and the modules -----------------------------------------
lane="$build/kernel-lane" # the guest sees it (its /tmp is its own)
rm -rf "$lane" && mkdir -p "$lane/rd/modules"
cc -static -Os -Wall -Wextra -o "$lane/rd/init" "$here/tests/kernel/guest-init.c"
for m in "${modules[@]}"; do
  name=$(basename "$m").ko
  [ "${name%.ko}" = "${ZANDRI_LANE_SKIP_MODULE:-}" ] && continue
  cp "$kdir/modules/$name" "$lane/rd/modules/"
  echo "$name" >>"$lane/rd/modules/order"
done
(cd "$lane/rd" && find . | cpio -o -H newc --quiet) >"$lane/initrd"
cp "${ZANDRI_LANE_RULE:-$here/packaging/70-zandri.rules}" "$lane/70-zandri.rules"

# --- boot and run the guest's checks ----------------------------------------------------------
limit=${ZANDRI_LANE_TIMEOUT:-$([ "${ZANDRI_LANE_COMPARE:-0}" = 1 ] && echo 600 || echo 300)}
echo "booting the guest (TCG)..."
boot=$(date +%s.%N)
log="$lane/serial.log"
: >"$log"
# no_timer_check: on a busy host the emulated machine can be too slow for the kernel's
# IO-APIC timer check, which then panics.
timeout "$limit" qemu-system-x86_64 -accel tcg -m 1536 -smp 2 -nodefaults -no-reboot \
  -display none -serial "file:$log" -net none \
  -kernel "$kdir/vmlinuz" -initrd "$lane/initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 no_timer_check rdinit=/init zandri_script=$here/tests/kernel/guest.sh zandri_root=$here zandri_build=$build zandri_lane=$lane zandri_compare=${ZANDRI_LANE_COMPARE:-0}" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap &
qemu=$!
# Boot time: until the guest script's first line reaches the serial port.
booted=""
while kill -0 $qemu 2>/dev/null; do
  if [ -z "$booted" ] && grep -aq '^LANE ' "$log"; then
    booted=$(elapsed "$boot")
    echo "guest booted and its checks started after $booted s"
  fi
  sleep 0.5
done
set +e
wait $qemu
qemu_status=$?
set -e
[ $qemu_status -eq 124 ] && echo "the guest did not finish within $limit s"

# Result lines: "LANE ok|FAIL <check>[: detail]"; "LANE info ..." is measurement.
tr -d '\r' <"$log" | grep -a '^LANE ' | sed 's/^LANE //' >"$lane/results" || true
passed=$(grep -c '^ok ' "$lane/results" || true)
failed=$(grep -c '^FAIL ' "$lane/results" || true)
if ! grep -q '^end$' "$lane/results"; then
  echo "FAIL guest ended before its last check (serial log: $log)"
  tr -d '\r' <"$log" | grep -av '^LANE ' | tail -20 | sed 's/^/  guest: /'
  failed=$((failed + 1))
fi
grep -v '^end$' "$lane/results" || true
echo "lane: boot ${booted:-unfinished} s, boot to result $(elapsed "$boot") s, whole lane $(elapsed "$started") s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
