#!/usr/bin/env bash
# Plays one whole mission with no display: the autopilot drives the bus from
# the start to the first completed drop-off, and a screenshot of each stage
# goes to build/shots/ (when headless OpenGL is available). SECONDS caps the
# run should the mission not finish.
#   tools/play-headless.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-build}
SECONDS_TO_PLAY=${2:-300}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHOTS="$ROOT/build/shots"
mkdir -p "$SHOTS"
DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
"$BUILD/busline" --autopilot --headless --missions 1 --seconds "$SECONDS_TO_PLAY" --shots "$SHOTS" --data-dir "$DATA" \
  | grep -E "Autopilot|Drop-off|Passenger waiting|Headless run" || true
# More views for the README: the city from above, the bus at its first stop
# from the pavement (door open, riders boarding), and the snowy and rainy
# presets on the way to the drop-off.
VIEWS="$DATA/views.scenario"
cat >"$VIEWS" <<SCENARIO
autopilot on
scene OpenWorldBus
wait 30
object Aerial [40, 140, -60]
set @Aerial.rotation [42, -25, 0]
add @Aerial Camera
set @Aerial.Camera.farClip 1200
set @MainCamera.Camera.enabled false
frames 2
screenshot "$SHOTS/00-city.png"
set @Aerial.position [96, 4, 56]
set @Aerial.rotation [8, 200, 0]
frames 2
screenshot "$SHOTS/08-bus-at-stop.png"
set @Aerial.Camera.enabled false
set @MainCamera.Camera.enabled true
wait 40
press @HUD/WeatherButtons/SnowyBtn
frames 30
screenshot "$SHOTS/09-snow.png"
press @HUD/WeatherButtons/RainyBtn
frames 30
screenshot "$SHOTS/10-rain.png"
expect scene == "OpenWorldBus"
SCENARIO
"$BUILD/busline" scenario "$VIEWS" >/dev/null 2>&1 || echo "busline: the README views could not be taken"
echo "busline: stage screenshots in $SHOTS:"
ls "$SHOTS" 2>/dev/null | sed 's/^/  /'
