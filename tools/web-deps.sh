#!/usr/bin/env bash
# Builds the libraries of the browser build with Debian's emscripten, from
# Debian's own source packages, into a cache that outlives build folders:
#   tools/web-deps.sh [LINK_DIR]
# Each library lands in $BUSLINE_WEB_CACHE (default ~/.cache/busline/web-deps)
# in a folder named after its source version, the compiler version and the
# recipe below, so a second run, or a run from another clone, is a few
# seconds. LINK_DIR (default build-web/deps) receives one symbolic link per
# library, which the emscripten configuration of the game reads, and one to
# the npm packages of the browser tests (tests/web/package-lock.json).
#
# Emscripten's own "ports" cannot be used: Debian freezes emscripten's cache,
# and nothing is downloaded outside the package manager.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
LINK_DIR=${1:-$ROOT/build-web/deps}
CACHE=${BUSLINE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/busline/web-deps}
JOBS=${JOBS:-6}
# Each library's recipe number is bumped whenever its build step below
# changes what it produces.
declare -A RECIPE=([sdl2]=2 [bullet]=1 [sqlite3]=1 [imgui]=1)

say() { echo "busline web-deps: $*"; }
now() { date +%s; }
T0=$(now)

# -- the toolchain, through apt like every other dependency ----------------
PACKAGES=(emscripten chromium tcl dpkg-dev xz-utils libstb-dev libglm-dev libtweeny-dev
          nlohmann-json3-dev fonts-dejavu-core fonts-wqy-microhei)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
# npm may come with the machine's node rather than as Debian's package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Debian's node does not look in Debian's own module folder, where emscripten's
# acorn lives.
export NODE_PATH=/usr/share/nodejs
EMVER=$(emcc -dumpversion 2>/dev/null)
[ -n "$EMVER" ] || { say "emcc does not run"; exit 1; }
# It ran once with its checks; SDL's configure runs it a few hundred times more.
export EMCC_SKIP_SANITY_CHECK=1

# -- the source packages, through a deb-src list of our own ---------------
# apt runs with a private list and cache folder under the cache, so the
# system's apt state is left as it is and no root is needed.
APT_DIR=$CACHE/apt
mkdir -p "$APT_DIR"/{sources.list.d,lists/partial,cache/archives/partial}
src_list() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$APT_DIR/sources.list.d/src.list" || true
  fi
}
src_list >"$APT_DIR/sources.list.d/src.sources"
APT=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
     -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
     -o APT::Sandbox::User=root -o Debug::NoLocking=1)

src_version() {
  apt-cache "${APT[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}
# The lists are refreshed only when a version cannot be told from them.
lists_fresh=0
version_of() {
  local v
  v=$(src_version "$1")
  if [ -z "$v" ] && [ $lists_fresh -eq 0 ]; then
    apt-get "${APT[@]}" update -qq >/dev/null
    lists_fresh=1
    v=$(src_version "$1")
  fi
  [ -n "$v" ] || { say "no source package $1 in the Debian lists"; exit 1; }
  echo "$v"
}

# fetch SOURCE_PACKAGE VERSION: prints the unpacked tree, fetching it once.
fetch() {
  local pkg=$1 ver=$2 dir=$CACHE/src/$1-$2
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get "${APT[@]}" source -qq "$pkg=$ver" >fetch.log 2>&1) || {
      cat "$dir/fetch.log" >&2
      exit 1
    }
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

CFLAGS_WEB=(-O2)

# Each builder makes PREFIX/include and PREFIX/lib from the tree in $1.
build_sdl2() {
  local src=$1 out=$2 b=$2.build
  rm -rf "$b" && mkdir -p "$b"
  # The optimisation goes into the Release flags: configure checks link with
  # the plain flags, and an optimised link of each check would take longer.
  emcmake cmake -S "$src" -B "$b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" \
    -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_THREADS=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DCMAKE_C_FLAGS_RELEASE="${CFLAGS_WEB[*]} -DNDEBUG"
  cmake --build "$b" -j "$JOBS"
  cmake --install "$b"
  rm -rf "$b"
}

# Only the three libraries the game links; Debian builds them in single
# precision for the native game, and so do we.
build_bullet() {
  local src=$1 out=$2 b=$2.build
  rm -rf "$b" && mkdir -p "$b" "$out/lib" "$out/include/bullet"
  local lib
  for lib in LinearMath BulletCollision BulletDynamics; do
    (cd "$src/src" && find "$lib" -name '*.cpp') | sed 's/\.cpp$//' |
      xargs -P "$JOBS" -I{} sh -c 'mkdir -p "$(dirname "$3/$4")" &&
        em++ -O2 -c "$1/src/$4.cpp" -I"$1/src" -o "$3/$4.o"' _ "$src" "$lib" "$b" {}
    emar rcs "$out/lib/lib$lib.a" $(find "$b/$lib" -name '*.o' | sort)
  done
  (cd "$src/src" && find . \( -name '*.h' -o -name '*.hpp' \) -print0 |
    tar -cf - --null -T -) | tar -xf - -C "$out/include/bullet"
  rm -rf "$b"
}

# Debian ships SQLite as its full source tree; the amalgamation is made with
# the host's tclsh, then compiled without threads (the browser build has one).
build_sqlite3() {
  local src=$1 out=$2 b=$2.build
  rm -rf "$b" && mkdir -p "$b" "$out/lib" "$out/include"
  (cd "$b" && "$src/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1)
  emcc "${CFLAGS_WEB[@]}" -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 \
    -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_FOREIGN_KEYS=0
  emar rcs "$out/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$src/src/sqlite3ext.h" "$out/include/" 2>/dev/null ||
    cp "$b/sqlite3.h" "$out/include/"
  rm -rf "$b"
}

# Dear ImGui's core and its SDL2 and OpenGL ES 3 backends. Debian's source
# leaves stb's rectangle packer and font rasteriser to libstb-dev's headers,
# exactly as Debian's own build does; their implementations go into libstb.
build_imgui() {
  local src=$1 out=$2 b=$2.build
  rm -rf "$b" && mkdir -p "$b" "$out/lib" "$out/include/imgui/backends"
  local defs=(-DIMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION
              '-DIMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>'
              -DIMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION
              '-DIMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>'
              -DIMGUI_IMPL_OPENGL_ES3)
  local inc=(-I"$src" -I"${OUT_OF[sdl2]}/include/SDL2" -isystem "$b/hdr")
  # The stb headers are reached through a folder of their own, not through
  # the host's /usr/include.
  mkdir -p "$b/hdr" && ln -sfn /usr/include/stb "$b/hdr/stb"
  local f objs=()
  for f in imgui imgui_draw imgui_tables imgui_widgets imgui_demo backends/imgui_impl_sdl \
    backends/imgui_impl_opengl3; do
    mkdir -p "$b/$(dirname "$f")"
    em++ "${CFLAGS_WEB[@]}" "${defs[@]}" "${inc[@]}" -c "$src/$f.cpp" -o "$b/$f.o" &
    objs+=("$b/$f.o")
  done
  cat >"$b/stb.c" <<'EOF'
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
EOF
  emcc "${CFLAGS_WEB[@]}" -isystem "$b/hdr" -c "$b/stb.c" -o "$b/stb.o" &
  wait
  emar rcs "$out/lib/libimgui.a" "${objs[@]}"
  emar rcs "$out/lib/libstb.a" "$b/stb.o"
  cp "$src"/*.h "$out/include/imgui/"
  cp "$src"/backends/imgui_impl_sdl.h "$src"/backends/imgui_impl_opengl3*.h \
    "$out/include/imgui/backends/"
  rm -rf "$b"
}

# lib SOURCE_PACKAGE NAME: where NAME's build for its source version goes.
declare -A OUT_OF VER_OF
lib() {
  local pkg=$1 name=$2 ver
  ver=$(version_of "$pkg")
  VER_OF[$name]=$ver
  OUT_OF[$name]=$CACHE/emcc-$EMVER/$name-$ver-r${RECIPE[$name]}
}
lib libsdl2 sdl2
lib bullet bullet
lib sqlite3 sqlite3
lib imgui imgui
build_one() {
  local pkg=$1 name=$2 out=${OUT_OF[$2]}
  [ -f "$out/.built" ] && return 0
  local ver=${VER_OF[$2]} src t
  src=$(fetch "$pkg" "$ver")
  t=$(now)
  rm -rf "$out" && mkdir -p "$out"
  if ! "build_$name" "$src" "$out" >"$out.log" 2>&1; then
    say "$name $ver failed; its log:"
    tail -40 "$out.log" >&2
    return 1
  fi
  echo "$name $ver built in $(($(now) - t)) s" >"$out/.built"
  say "$(cat "$out/.built")"
  # The unpacked sources are large (SQLite's tree alone is 150 MB) and quick
  # to fetch again.
  rm -rf "$(dirname "$src")"
}

# SDL2 configures slowly (every check runs emcc), so the others build
# meanwhile; ImGui needs SDL2's headers and waits for it.
pids=()
build_one libsdl2 sdl2 & pids+=($!)
build_one bullet bullet & pids+=($!)
build_one sqlite3 sqlite3 & pids+=($!)
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ $failed -eq 0 ] || exit 1
build_one imgui imgui

# Header-only libraries come from the host's Debian packages, each through a
# folder of its own so the host's C library headers stay out of the build.
mkdir -p "$LINK_DIR/headers"
for h in nlohmann glm tweeny stb; do ln -sfn "/usr/include/$h" "$LINK_DIR/headers/$h"; done
for n in sdl2 bullet sqlite3 imgui; do ln -sfn "${OUT_OF[$n]}" "$LINK_DIR/$n"; done

# -- what drives Chromium in the browser tests, from the npm registry -------
# Installed once per lock file into the cache, exactly as the lock names it.
LOCK=$ROOT/tests/web/package-lock.json
NODE_DIR=$CACHE/node/$(sha256sum "$LOCK" | cut -c1-16)
if [ ! -f "$NODE_DIR/.installed" ]; then
  rm -rf "$NODE_DIR" && mkdir -p "$NODE_DIR"
  cp "$ROOT/tests/web/package.json" "$LOCK" "$NODE_DIR/"
  say "installing the browser tests' npm packages"
  (cd "$NODE_DIR" && npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1) || {
    cat "$NODE_DIR/npm.log" >&2
    exit 1
  }
  touch "$NODE_DIR/.installed"
fi
ln -sfn "$NODE_DIR/node_modules" "$LINK_DIR/node_modules"
say "emcc $EMVER, libraries in $CACHE, linked from $LINK_DIR ($(($(now) - T0)) s)"
