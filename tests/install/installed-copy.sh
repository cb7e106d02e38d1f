#!/usr/bin/env bash
# The game as `cmake --install` lays it out: every file in its place, the
# desktop entry and AppStream file valid, and the installed program playing
# from a folder far from the sources, on the installed data only.
#   tests/install/installed-copy.sh BUILD_DIR APP_ID
set -euo pipefail
BUILD=$1
ID=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "installed copy: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$WORK/usr" >/dev/null
for f in bin/busline share/busline/scenes/build.json share/busline/assets/materials.json \
  share/applications/$ID.desktop share/icons/hicolor/scalable/apps/$ID.svg \
  share/metainfo/$ID.metainfo.xml; do
  [ -e "$WORK/usr/$f" ] || fail "$f is not installed"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$WORK/usr/share/metainfo/$ID.metainfo.xml" ||
    fail "the AppStream file does not validate"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$WORK/usr/share/applications/$ID.desktop" ||
    fail "the desktop entry does not validate"
fi

GAME=$WORK/usr/bin/busline
"$GAME" --version | grep -Eqx 'busline [0-9]+\.[0-9]+\.[0-9]+' || fail "--version prints no version"

mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
"$GAME" --headless --autopilot --missions 1 --seconds 600 --data-dir "$WORK/save" \
  >"$WORK/run.log" 2>&1 || { cat "$WORK/run.log"; fail "the installed game did not run"; }
grep -q "mission 1 complete" "$WORK/run.log" ||
  { cat "$WORK/run.log"; fail "the autopilot did not complete a mission"; }
# Without its installed scenes the game must say so, not fall back to a
# source tree that a player does not have.
rm "$WORK/usr/share/busline/scenes/build.json"
"$GAME" --headless --autopilot --seconds 1 --data-dir "$WORK/save" >"$WORK/run.log" 2>&1 || true
grep -q "not found: $WORK/usr/share/busline/scenes/build.json" "$WORK/run.log" ||
  { cat "$WORK/run.log"; fail "the installed game looked for scenes outside its installation"; }
