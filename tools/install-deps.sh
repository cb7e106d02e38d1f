#!/usr/bin/env bash
# Installs the Debian packages Busline needs to build, test and play, when any
# of them is missing. On systems without apt-get it names what to install.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libsqlite3-dev nlohmann-json3-dev
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libglm-dev libtweeny-dev libimgui-dev libstb-dev fonts-dejavu-core fonts-wqy-microhei
  xvfb xauth appstream desktop-file-utils
)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$p")
    fi
  done
else
  echo "busline: this system has no dpkg; please install the equivalents of:" >&2
  printf '  %s\n' "${PACKAGES[@]}" >&2
  exit 0
fi

[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "busline: please install these packages: ${missing[*]}" >&2
  exit 1
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "busline: not root and no sudo; please install: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "busline: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
