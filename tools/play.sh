#!/usr/bin/env bash
# Plays the game: in a window when there is a display, headless otherwise.
set -euo pipefail
BUILD=${1:-build}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/busline"
fi
echo "busline: no display found; the autopilot plays one mission headless"
exec "$(dirname "$0")/play-headless.sh" "$BUILD"
