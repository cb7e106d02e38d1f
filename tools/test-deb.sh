#!/usr/bin/env bash
# Installs the game's .deb with apt into a fresh Debian root made with
# debootstrap, as a player would (recommended packages too), then plays it
# there as a user of that machine, from the installed copy alone:
# `busline --version`, the autopilot driving one whole mission headless, and a
# frame of the gameplay scene rendered with no display, which is left beside
# the package as fresh-root.png. Needs root (debootstrap, chroot) and the
# Debian mirror.
#   tools/test-deb.sh [PACKAGE.deb | FOLDER_WITH_IT]
# The fresh base system is kept as a tarball in
# ${BUSLINE_DEB_TEST_CACHE:-~/.cache/busline/deb-test}, and the packages apt
# downloads beside it, so later runs start from a clean copy of it in seconds
# and download nothing again.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEB=${1:-$ROOT/build/package}
[ -d "$DEB" ] && DEB=$(ls -t "$DEB"/busline_*.deb 2>/dev/null | head -1)
[ -f "$DEB" ] || { echo "test-deb: no package (make package builds it)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "test-deb: needs root for debootstrap and chroot" >&2; exit 1; }
say() { echo "test-deb: $*"; }
now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

command -v debootstrap >/dev/null || {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
}
# The suite and mirror of this machine's own Debian.
. /etc/os-release
SUITE=${VERSION_CODENAME:?}
MIRROR=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
MIRROR=${MIRROR:-http://deb.debian.org/debian}
ARCH=$(dpkg --print-architecture)

CACHE=${BUSLINE_DEB_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/busline/deb-test}
BASE=$CACHE/$SUITE-$ARCH-minbase.tar
mkdir -p "$CACHE/archives/partial"
WORK=$(mktemp -d /tmp/busline-deb-test.XXXXXX)
FRESH=$WORK/root
cleanup() { rm -rf --one-file-system "$WORK"; }
trap cleanup EXIT

t=$(now)
if [ ! -f "$BASE" ]; then
  say "making a fresh $SUITE root from $MIRROR (once)"
  debootstrap --variant=minbase "$SUITE" "$FRESH" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    { tail -20 "$WORK/debootstrap.log"; exit 1; }
  tar -C "$FRESH" -cf "$BASE.part" . && mv "$BASE.part" "$BASE"
  say "base system made in $(took "$t")"
else
  mkdir -p "$FRESH" && tar -C "$FRESH" -xf "$BASE"
  say "fresh root unpacked in $(took "$t")"
fi

# The same suites as this machine (the build linked against their libraries).
{
  echo "deb $MIRROR $SUITE main"
  echo "deb $MIRROR $SUITE-updates main"
  grep -h '^URIs:.*security' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 |
    awk -v s="$SUITE" '{print "deb " $2 " " s "-security main"}'
} >"$FRESH/etc/apt/sources.list"
cp /etc/resolv.conf "$FRESH/etc/resolv.conf"
cp "$DEB" "$FRESH/tmp/"
PKG=/tmp/$(basename "$DEB")

# A mount namespace of its own: /proc and /dev inside the root vanish with it.
cat >"$FRESH/tmp/play.sh" <<SCRIPT
set -eu
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
apt-get -o APT::Sandbox::User=root update -qq
apt-get -o APT::Sandbox::User=root install -y -q $PKG >/tmp/apt.log 2>&1 || { tail -30 /tmp/apt.log; exit 1; }
grep -E 'newly installed|^Need to get' /tmp/apt.log
useradd -m player
command -v busline
su player -s /bin/sh -c 'cd && busline --version'
su player -s /bin/sh -c 'cd && busline --headless --autopilot --missions 1 --seconds 600' >/tmp/play.log 2>&1 ||
  { tail -30 /tmp/play.log; exit 1; }
grep -v '^\[debug\]' /tmp/play.log | tail -4
ls /home/player/.local/share/busline/settings.db
su player -s /bin/sh -c 'cd && busline screenshot --scene OpenWorldBus --frames 30 --size 960x540 --out /tmp/fresh-root.png' >/tmp/shot.log 2>&1 ||
  { tail -30 /tmp/shot.log; exit 1; }
SCRIPT
t=$(now)
set +e
unshare --mount --propagation private sh -c "
  mount -t proc proc '$FRESH/proc' &&
  mount --rbind /dev '$FRESH/dev' &&
  mount --bind '$CACHE/archives' '$FRESH/var/cache/apt/archives' &&
  chroot '$FRESH' /bin/sh /tmp/play.sh" | sed 's/^/  /'
rc=${PIPESTATUS[0]}
set -e
grep -q "mission 1 complete" "$FRESH/tmp/play.log" 2>/dev/null || rc=1
if [ -s "$FRESH/tmp/fresh-root.png" ]; then
  cp "$FRESH/tmp/fresh-root.png" "$(dirname "$DEB")/fresh-root.png"
else
  rc=1
fi
say "install and mission in the fresh root: $(took "$t"), $([ "$rc" -eq 0 ] && echo passed || echo FAILED)"
exit "$rc"
