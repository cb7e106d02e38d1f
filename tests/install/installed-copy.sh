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
# A headless run on scenes that do not load fails, saying which and why, as
# soon as the load fails: the first scene, the autopilot's gameplay scene, or
# one the game goes on to (the bootstrap moves on to the splash).
SCENES=$WORK/usr/share/busline/scenes
must_fail() { # WHAT MESSAGE ARGS...
  local what=$1 message=$2 rc=0
  shift 2
  timeout 120 "$GAME" --headless --data-dir "$WORK/save" "$@" >"$WORK/run.log" 2>&1 || rc=$?
  [ "$rc" = 1 ] || { cat "$WORK/run.log"; fail "$what: exit code $rc, not 1"; }
  grep -F "busline: a scene did not load, the headless run stops: " "$WORK/run.log" |
    grep -qF "$message" ||
    { cat "$WORK/run.log"; fail "$what: no clear message"; }
}
mv "$SCENES/Splash.json" "$WORK/Splash.json"
must_fail "a later scene missing" "$SCENES/Splash.json: cannot read the scene file" --seconds 60
mv "$WORK/Splash.json" "$SCENES/Splash.json"
echo '{ "scenes": [ { "name": "Bootstrap", "file": "Bootstrap.json" } ] }' >"$WORK/one.json"
mv "$SCENES/build.json" "$WORK/build.json"
cp "$WORK/one.json" "$SCENES/build.json"
must_fail "the gameplay scene not listed" "Scene 'OpenWorldBus' couldn't be loaded because it is not in the build list" \
  --autopilot --seconds 1
# Without its installed scenes the game must say so, not fall back to a
# source tree that a player does not have.
rm "$SCENES/build.json"
must_fail "no build list" "(build list not found: $SCENES/build.json)" --autopilot --seconds 1
must_fail "no build list" "Scene with build index 0 couldn't be loaded" --seconds 1
