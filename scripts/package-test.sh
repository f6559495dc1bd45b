#!/usr/bin/env bash
# package-test.sh [BUILD_DIR]: builds the Debian package (scripts/package.sh), checks it
# with desktop-file-validate, appstreamcli and lintian, installs it with apt-get into a
# clean Debian 12 made by debootstrap (minbase), runs zandrictl and the program there,
# checks the maintainer scripts, then purges the package and checks that none of its
# files is left. Needs root (chroot, mount).
#
# The clean system is kept as a tarball under /var/cache/zandri-debootstrap (one per
# mirror and architecture; ZANDRI_DEBOOTSTRAP_CACHE names another folder), so later
# runs on the same machine skip debootstrap.
# ZANDRI_DEBIAN_MIRROR picks the mirror; otherwise the one apt on this machine uses.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
suite=bookworm
cache=${ZANDRI_DEBOOTSTRAP_CACHE:-/var/cache/zandri-debootstrap}
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

t0=$(date +%s)
log() { printf '[package-test +%3ds] %s\n' "$(($(date +%s) - t0))" "$*"; }
fail() {
  echo "package-test: FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || fail "run as root (debootstrap, chroot and mount need it)"
for tool in debootstrap lintian desktop-file-validate appstreamcli dpkg-deb python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/install-deps.sh)"
done

deb=$(bash "$here/scripts/package.sh" "$dir" | tail -n1)
log "built $deb ($(du -k "$deb" | cut -f1) KiB)"

work=$(mktemp -d /var/tmp/zandri-package-test.XXXXXX)
root=$work/root
cleanup() {
  if mountpoint -q "$root/proc" 2>/dev/null; then umount -l "$root/proc"; fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# --- the package's metadata ---------------------------------------------------------
dpkg-deb -x "$deb" "$work/files"
desktop="$work/files/usr/share/applications/com.zandri.GamingMouse.desktop"
metainfo="$work/files/usr/share/metainfo/com.zandri.GamingMouse.metainfo.xml"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# The warnings left are explained in the README ("Installing the Debian package").
explained=(
  initial-upload-closes-no-bugs
)
lintian --fail-on error,warning --suppress-tags "$(IFS=,; echo "${explained[*]}")" "$deb" ||
  fail "lintian found errors or unexplained warnings"
log "desktop-file-validate, appstreamcli and lintian passed"

# --- a clean Debian 12 ---------------------------------------------------------------
arch=$(dpkg --print-architecture)
# The Debian archives this machine's apt uses for the suite (main, updates, security).
mapfile -t repos < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Origin: Debian' \
  'Created-By: Packages' 2>/dev/null | awk -v s="$suite" '$2 ~ "^" s "(-|$)"' | sort -u)
mirror=${ZANDRI_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  for r in "${repos[@]}"; do
    if [ "${r#* }" = "$suite" ]; then mirror=${r%% *}; fi
  done
fi
mirror=${mirror:-http://deb.debian.org/debian/}
[ ${#repos[@]} -gt 0 ] && [ -z "${ZANDRI_DEBIAN_MIRROR:-}" ] || repos=("$mirror $suite")
key=$(printf '%s %s %s' "$suite" "$arch" "$mirror" | sha256sum | cut -c1-12)
tarball=$cache/$suite-minbase-$arch-$key.tar
if [ ! -f "$tarball" ]; then
  log "debootstrap --variant=minbase $suite from $mirror (cached afterwards in $cache)"
  mkdir -p "$cache"
  debootstrap --variant=minbase --arch="$arch" "$suite" "$work/boot" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    {
      tail -n 30 "$work/debootstrap.log" >&2
      fail "debootstrap"
    }
  rm -f "$work"/boot/var/cache/apt/archives/*.deb
  tar --numeric-owner -C "$work/boot" -cf "$tarball.$$" . && mv "$tarball.$$" "$tarball"
  rm -rf --one-file-system "$work/boot"
fi
mkdir "$root"
tar --numeric-owner -C "$root" -xf "$tarball"
log "clean $suite ready in $root"

mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
for r in "${repos[@]}"; do printf 'deb %s %s main\n' "${r%% *}" "${r#* }"; done >"$root/etc/apt/sources.list"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d" # no daemons start in here
chmod 755 "$root/usr/sbin/policy-rc.d"
inroot() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user-test DEBIAN_FRONTEND=noninteractive "$@"; }
apt_opts=(-y -q -o Dpkg::Options::=--force-unsafe-io -o Dpkg::Use-Pty=0 --no-install-recommends)
inroot apt-get -q update >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get update in the clean system"
}

# --- install ----------------------------------------------------------------------------
cp "$deb" "$root/tmp/"
inroot apt-get install "${apt_opts[@]}" "./tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 || {
  tail -n 40 "$work/apt.log" >&2
  fail "apt-get install ./$(basename "$deb") in the clean system"
}
log "installed with $(grep -c '^Unpacking ' "$work/apt.log") packages from the archive and ours"
inroot dpkg -L zandri >"$work/files.txt"
sdk=x64
[ "$arch" = i386 ] && sdk=x86
for f in /usr/bin/zandri /usr/bin/zandrictl /usr/share/zandri/skin/res.xml /usr/share/zandri/DefaultData/mouse.Json \
  /usr/lib/zandri/SDK/$sdk/linux/libosConfLib.so /usr/lib/udev/rules.d/70-zandri.rules \
  /usr/share/applications/com.zandri.GamingMouse.desktop /usr/share/icons/hicolor/scalable/apps/zandri.svg \
  /usr/share/metainfo/com.zandri.GamingMouse.metainfo.xml /usr/share/man/man1/zandri.1.gz \
  /usr/share/man/man1/zandrictl.1.gz /usr/share/bash-completion/completions/zandrictl \
  /usr/share/doc/zandri/copyright /usr/share/doc/zandri/changelog.Debian.gz; do
  grep -qx "$f" "$work/files.txt" || fail "the package lacks $f"
  [ -e "$root$f" ] || fail "$f is not on the system after the install"
done
for elf in /usr/bin/zandri /usr/bin/zandrictl /usr/lib/zandri/SDK/$sdk/linux/libosConfLib.so; do
  if inroot ldd "$elf" | grep 'not found'; then fail "$elf needs a library the package does not depend on"; fi
done
mkdir -m 700 "$root/run/user-test"

# --- run it -----------------------------------------------------------------------------
inroot timeout 60 zandrictl --simulate list >"$work/list.txt" 2>&1 || {
  cat "$work/list.txt" >&2
  fail "zandrictl --simulate list"
}
for family in mouse keyboard MousePad HD; do
  grep -q " $family " "$work/list.txt" || fail "zandrictl --simulate list shows no $family: $(cat "$work/list.txt")"
done
inroot timeout 60 zandrictl --simulate --json light get >"$work/light.json" 2>"$work/light.err" || {
  cat "$work/light.json" "$work/light.err" >&2
  fail "zandrictl --simulate --json light get"
}
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert "effect" in d and "colour" in d, d' \
  "$work/light.json" || fail "zandrictl --json light get printed no lighting: $(cat "$work/light.json")"
log "zandrictl --simulate list and --json light get answered"

rc=0
inroot timeout 120 env QT_QPA_PLATFORM=offscreen ZANDRI_DEBUG=1 zandri --simulate --report-startup \
  --exit-after-ms=4000 >"$work/app.out" 2>"$work/app.err" || rc=$?
problems=$(grep -E 'missing resource|could not be built|audio library not|Could not load the Qt platform' \
  "$work/app.err" || true)
if [ "$rc" != 0 ] || [ -n "$problems" ] || ! grep -q '^startup: first window after' "$work/app.out"; then
  grep -v '^\[' "$work/app.err" | tail -n 20 >&2 || true
  fail "zandri --simulate offscreen: exit $rc, ${problems:-no window reported}"
fi
log "zandri ran offscreen with its skin, default data and audio library: $(grep '^startup' "$work/app.out")"

# --- maintainer scripts: udev is told only when it runs ----------------------------------
# A stand-in udevadm where udev's own would be (apt runs dpkg with PATH=/usr/sbin:/usr/bin:...).
printf '#!/bin/sh\necho "$*" >>/tmp/udevadm.log\n' >"$root/usr/bin/udevadm"
chmod 755 "$root/usr/bin/udevadm"
udev_calls() {
  rm -f "$root/tmp/udevadm.log"
  inroot "$@" || fail "$* failed"
  cat "$root/tmp/udevadm.log" 2>/dev/null || true
}
[ -z "$(udev_calls /var/lib/dpkg/info/zandri.postinst configure)" ] ||
  fail "postinst called udevadm while udev does not run"
mkdir -p "$root/run/udev"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$root/run/udev/control"
calls=$(udev_calls /var/lib/dpkg/info/zandri.postinst configure)
[ "$calls" = $'control --reload-rules\ntrigger --subsystem-match=hidraw --action=change' ] ||
  fail "postinst with udev running called: ${calls:-nothing}"
log "postinst reloads udev only when udev runs"

# --- purge: nothing of the package stays ------------------------------------------------
rm -f "$root/tmp/udevadm.log"
inroot apt-get purge "${apt_opts[@]}" zandri >>"$work/apt.log" 2>&1 || {
  tail -n 20 "$work/apt.log" >&2
  fail "apt-get purge zandri"
}
grep -q 'trigger --subsystem-match=hidraw' "$root/tmp/udevadm.log" 2>/dev/null || {
  tail -n 20 "$work/apt.log" >&2
  fail "postrm did not give the devices back to udev on purge"
}
if inroot dpkg-query -W -f '${Status}' zandri 2>/dev/null | grep -q installed; then fail "zandri still installed"; fi
left=0
while IFS= read -r f; do
  [ -n "$f" ] && [ "$f" != /. ] || continue
  if [ -e "$root$f" ] || [ -L "$root$f" ]; then
    # Folders such as /usr/bin belong to other packages too.
    if [ -d "$root$f" ] && inroot dpkg-query -S "$f" >/dev/null 2>&1; then continue; fi
    echo "left after purge: $f" >&2
    left=$((left + 1))
  fi
done <"$work/files.txt"
[ "$left" = 0 ] || fail "$left files of the package are left after purge"
log "purged; none of the $(wc -l <"$work/files.txt") paths of the package is left"
log "passed in $(($(date +%s) - t0)) s"
