#!/usr/bin/env bash
# Builds the libraries of the web build from Debian's source packages with Emscripten, once, into
# CACHE/prefix (include/, lib/): SDL2, SDL2_mixer (WAV only: the game synthesises its sounds),
# Bullet (the three libraries the engine links), SQLite (its amalgamation, no threads, no WAL)
# and the Dear ImGui core (Debian ships it only prebuilt for the desktop). Header-only libraries
# (GLM, stb, nlohmann-json) are linked in from the same /usr/include folders the desktop build uses.
#
# Usage: tools/web/build-deps.sh CACHE
# Quick when done: CACHE/prefix/.stamp holds the hash of this script and the source versions, and
# a matching stamp means nothing to do. Several worktrees may share one cache: a lock serialises them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?usage: build-deps.sh CACHE}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
prefix=$cache/prefix
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${JOBS:-$(nproc)}

exec 9>"$cache/.lock"
flock 9

# The source packages and the versions this script was written against (Debian 12).
packages=(libsdl2 libsdl2-mixer bullet sqlite3 imgui)
stamp="$(sha256sum "$0" | cut -c1-16) ${packages[*]}"
if [[ -f $prefix/.stamp && "$(cat "$prefix/.stamp")" == "$stamp" ]]; then exit 0; fi

echo "web: building SDL2, SDL2_mixer, Bullet, SQLite and the ImGui core for the web into $prefix (once)"
started=$(date +%s)

# ---- Sources: Debian's source packages, unpacked with Debian's patches applied
src=$cache/src
mkdir -p "$src"
have_deb_src() { grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; }
if ! have_deb_src; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "web: adding a deb-src entry (a copy of the deb entries) for apt-get source"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/ramrun-deb-src.sources >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/ramrun-deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi
# Only the folder a package unpacks to, once.
unpack() { # PACKAGE → prints the source folder
  local pkg=$1 dsc
  dsc=$(ls "$src"/"${pkg}"_*.dsc 2>/dev/null | head -1 || true)
  if [[ -z $dsc ]]; then
    (cd "$src" && apt-get source --download-only -qq "$pkg" >/dev/null 2>&1) ||
      (cd "$src" && apt-get source --download-only "$pkg")
    dsc=$(ls "$src"/"${pkg}"_*.dsc | head -1)
  fi
  local dir=$src/$pkg
  if [[ ! -d $dir ]]; then
    dpkg-source --no-check -x "$dsc" "$dir.tmp" >/dev/null
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

rm -rf "$prefix" "$cache/obj"
mkdir -p "$prefix/include" "$prefix/lib" "$cache/obj"
cmake_web() { # SOURCE BUILD [cmake options...]
  local s=$1 b=$2
  shift 2
  emcmake cmake -S "$s" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
}

# ---- SDL2: video, events, touch, audio through Web Audio; no threads (the game runs on one)
sdl=$(unpack libsdl2)
cmake_web "$sdl" "$cache/obj/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
  -DSDL_PTHREADS=OFF
cmake --build "$cache/obj/sdl2" -j "$jobs" >/dev/null
cmake --install "$cache/obj/sdl2" >/dev/null

# ---- SDL2_mixer: WAV chunks only, no decoders
mixer=$(unpack libsdl2-mixer)
cmake_web "$mixer" "$cache/obj/mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_WAVE=ON -DSDL2_DIR="$prefix/lib/cmake/SDL2"
cmake --build "$cache/obj/mixer" -j "$jobs" >/dev/null
cmake --install "$cache/obj/mixer" >/dev/null

# ---- Bullet: collision, dynamics, linear maths, as Debian builds them (single precision)
bullet=$(unpack bullet)
cmake_web "$bullet" "$cache/obj/bullet" -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
  -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
  -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF
cmake --build "$cache/obj/bullet" -j "$jobs" --target BulletDynamics BulletCollision LinearMath >/dev/null
mkdir -p "$prefix/include/bullet"
(cd "$bullet/src" && find . -name '*.h' -exec install -D -m 644 {} "$prefix/include/bullet/{}" \;)
find "$cache/obj/bullet" \( -name libBulletDynamics.a -o -name libBulletCollision.a -o -name libLinearMath.a \) \
  -exec cp {} "$prefix/lib/" \;

# ---- SQLite: the amalgamation made from Debian's canonical sources (needs tclsh), compiled
# without threads, WAL or extensions: the browser's file system has no shared memory or locks
# between processes, and there is one thread.
sqlite=$(unpack sqlite3)
mkdir -p "$cache/obj/sqlite"
(cd "$cache/obj/sqlite" && { [[ -f sqlite3.c ]] || { "$sqlite/configure" >/dev/null && make sqlite3.c >/dev/null; }; })
emcc -O2 -c "$cache/obj/sqlite/sqlite3.c" -o "$cache/obj/sqlite/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_WAL \
  -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_DEPRECATED -DSQLITE_DQS=0
emar rcs "$prefix/lib/libsqlite3.a" "$cache/obj/sqlite/sqlite3.o"
install -m 644 "$cache/obj/sqlite/sqlite3.h" "$prefix/include/"

# ---- Dear ImGui core (the desktop takes it out of libimgui.a, which is not WebAssembly)
imgui=$(unpack imgui)
mkdir -p "$cache/obj/imgui"
for f in imgui imgui_draw imgui_tables imgui_widgets; do
  em++ -O2 -std=c++17 -c "$imgui/$f.cpp" -o "$cache/obj/imgui/$f.o" -I"$imgui" -I/usr/include/stb \
    -DIMGUI_DISABLE_DEMO_WINDOWS -DIMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION -DIMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION \
    -DIMGUI_STB_TRUETYPE_FILENAME='<stb_truetype.h>' -DIMGUI_STB_RECT_PACK_FILENAME='<stb_rect_pack.h>' &
done
wait
emar rcs "$prefix/lib/libimgui.a" "$cache/obj/imgui"/*.o

# ---- Header-only libraries, from the desktop's packages
for d in glm nlohmann stb; do ln -sfn "/usr/include/$d" "$prefix/include/$d"; done

echo "$stamp" >"$prefix/.stamp"
echo "web: libraries built in $(($(date +%s) - started)) s"
