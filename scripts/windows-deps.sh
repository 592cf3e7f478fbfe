#!/usr/bin/env bash
# Cross-builds the engine's media libraries for Windows from Debian 12's own
# source packages: FFmpeg (libavcodec, libavformat, libavutil, libswscale,
# libswresample), SDL2 and cairo with pixman, as DLLs with import libraries,
# headers and pkg-config files, one prefix per target:
#
#     scripts/windows-deps.sh [i686] [x86_64]     # default: both
#
# The prefix is CACHE/<triplet>-<ffmpeg>-<sdl>-<cairo>/ (bin/, lib/,
# lib/pkgconfig/, include/, share/licenses/), where CACHE is
# $RY_WINDOWS_DEPS_CACHE, else $XDG_CACHE_HOME/rydisplay-windows-deps, else
# ~/.cache/rydisplay-windows-deps. The prefix's stamp file (written last)
# names what it was built from; with the same versions and recipe the run
# does nothing. The path of each prefix is the last line printed for it.
#
# The sources come from the source packages of the versions the machine's
# binary packages have, fetched with apt through a private configuration (own
# source list, lists and cache under CACHE/apt) whose deb-src entries are
# derived from the machine's package sources; apt checks them against the
# signed indexes as for any package. The machine's own apt state is left
# alone. Build logs: CACHE/build/<triplet>/<library>.log.
#
# JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
cache=${RY_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rydisplay-windows-deps}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64 i686)

# Raise when a build option changes: prefixes of an older recipe are rebuilt.
recipe=3

for target in "${targets[@]}"; do
  case $target in
  i686 | x86_64) ;;
  *)
    echo "unknown target '$target' (i686 or x86_64)" >&2
    exit 2
    ;;
  esac
done

# The source package and version behind a binary package of this machine.
source_of() {
  local binary=$1 version
  version=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
  if [ -z "$version" ]; then
    echo "$binary is not installed: run scripts/install-deps.sh first" >&2
    exit 1
  fi
  echo "$version"
}
ffmpeg_version=$(source_of libavcodec-dev)
sdl_version=$(source_of libsdl2-dev)
cairo_version=$(source_of libcairo2-dev)
pixman_version=$(source_of libpixman-1-dev)
# The upstream part: no epoch, no Debian revision, no repack suffix.
upstream() {
  local v=${1#*:}
  v=${v%-*}
  echo "${v%+*}"
}

stamp_text() {
  printf 'recipe %s\nffmpeg %s\nlibsdl2 %s\ncairo %s\npixman %s\n' "$recipe" \
    "$ffmpeg_version" "$sdl_version" "$cairo_version" "$pixman_version"
}

prefix_of() {
  echo "$cache/$1-w64-mingw32-$(upstream "$ffmpeg_version")-$(upstream "$sdl_version")-$(upstream "$cairo_version")"
}

warm=1
for target in "${targets[@]}"; do
  stamp=$(prefix_of "$target")/stamp
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(stamp_text)" ]; then
    warm=0
  fi
done
if [ "$warm" = 1 ]; then
  for target in "${targets[@]}"; do
    echo "windows deps $target: up to date"
    prefix_of "$target"
  done
  exit 0
fi

for tool in dpkg-source nasm cmake make pkg-config; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: run scripts/install-deps.sh first" >&2
    exit 1
  }
done
for target in "${targets[@]}"; do
  command -v "$target-w64-mingw32-gcc-posix" >/dev/null && [ -f "/usr/$target-w64-mingw32/lib/libz.a" ] || {
    echo "mingw-w64 or its zlib for $target is missing: run scripts/install-deps.sh first" >&2
    exit 1
  }
done

mkdir -p "$cache"
exec 8>"$cache/.lock"
flock 8

# --- Sources ---------------------------------------------------------------

# The deb-src entries for the machine's deb entries: same URIs, suites,
# components and keys.
derive_sources() {
  local list=$1 sources=$2 f
  : >"$list"
  : >"$sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no" && uris != "") {
          print "Types: deb-src"
          print "URIs: " uris
          print "Suites: " suites
          if (comps != "") print "Components: " comps
          if (signed != "") print "Signed-By: " signed
          print ""
        }
        types = uris = suites = comps = signed = enabled = key = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]/ {
        # A continuation line: only an embedded key spans lines.
        if (key == "signed-by") signed = signed "\n " substr($0, match($0, /[^[:space:]]/))
        next
      }
      {
        key = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
        sub(/^[[:space:]]+/, "", value)
        sub(/[[:space:]]+$/, "", value)
        if (key == "types") types = value
        else if (key == "uris") uris = value
        else if (key == "suites") suites = value
        else if (key == "components") comps = value
        else if (key == "signed-by") signed = value
        else if (key == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$f" >>"$sources"
  done
  if [ ! -s "$list" ] && [ ! -s "$sources" ]; then
    echo "no deb entries in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
    exit 1
  fi
}

apt_dir=$cache/apt
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)
apt_updated=0
private_apt_update() {
  [ "$apt_updated" = 0 ] || return 0
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  derive_sources "$apt_dir/sources.list" "$apt_dir/sources.list.d/derived.sources"
  echo "=== source indexes (private apt configuration in $apt_dir) ==="
  # A source with no source indexes (many outside Debian have none) fails
  # the update but not the others; apt uses no index it could not verify,
  # and a package none of them has fails below.
  apt-get -q "${apt_opts[@]}" update >"$apt_dir/update.log" 2>&1 || {
    echo "warning: apt-get update of the source indexes failed in part:" >&2
    grep -E '^(E|W):' "$apt_dir/update.log" >&2 || tail -n 20 "$apt_dir/update.log" >&2
  }
  apt_updated=1
}

# The files a .dsc lists, with their SHA-256.
dsc_files() {
  sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$1" | awk '{print $1, $3}'
}

# No epoch in paths: make takes a colon for a rule.
source_dir() { echo "$cache/src/$1-${2#*:}"; }

# Unpacks source package $1 of version $2 into src/<package>-<version>,
# Debian's patches applied.
fetch_source() {
  local package=$1 version=$2 dir dsc name sum origin missing=()
  dir=$(source_dir "$package" "$version")
  [ -f "$dir/.ry-origin" ] && return 0
  private_apt_update
  mkdir -p "$cache/src/download"
  (cd "$cache/src/download" && apt-get -q "${apt_opts[@]}" source --download-only \
    "$package=$version") >"$cache/src/$package.log" 2>&1 || true
  dsc=$cache/src/download/${package}_${version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    tail -n 20 "$cache/src/$package.log" >&2
    echo "apt could not fetch the source package $package $version" >&2
    exit 1
  fi
  while read -r sum name; do
    if [ ! -f "$cache/src/download/$name" ] ||
      [ "$(sha256sum "$cache/src/download/$name" | cut -d' ' -f1)" != "$sum" ]; then
      missing+=("$name")
    fi
  done < <(dsc_files "$dsc")
  rm -rf "$dir"
  if [ ${#missing[@]} -eq 0 ]; then
    # apt checked every file against the signed index already.
    dpkg-source --no-check -x "$dsc" "$dir" >>"$cache/src/$package.log" 2>&1 || {
      tail -n 20 "$cache/src/$package.log" >&2
      exit 1
    }
    origin="$package $version: Debian's source package, its patches applied"
  elif [ ${#missing[@]} -eq 1 ] && [[ ${missing[0]} == *.diff.gz || ${missing[0]} == *.debian.tar.* ]]; then
    # The archive may lack the Debian part of a package (packaging and
    # patches); the upstream tarball it lists is then unpacked alone.
    local orig
    orig=$(dsc_files "$dsc" | awk '$2 ~ /\.orig\.tar\./ {print $2}')
    echo "warning: $package $version: ${missing[0]} is not in the archive; unpacking $orig without Debian's changes" >&2
    mkdir -p "$dir"
    tar -xf "$cache/src/download/$orig" -C "$dir" --strip-components=1
    origin="$package $version: $orig of Debian's source package alone (${missing[0]} was not in the archive)"
  else
    tail -n 20 "$cache/src/$package.log" >&2
    echo "$package $version: missing or damaged: ${missing[*]}" >&2
    exit 1
  fi
  echo "$origin" >"$dir/.ry-origin"
}

fetch_started=$(date +%s)
fetch_source ffmpeg "$ffmpeg_version"
fetch_source libsdl2 "$sdl_version"
fetch_source pixman "$pixman_version"
fetch_source cairo "$cairo_version"
echo "=== sources ready in $(($(date +%s) - fetch_started)) s ==="
ffmpeg_src=$(source_dir ffmpeg "$ffmpeg_version")
sdl_src=$(source_dir libsdl2 "$sdl_version")
pixman_src=$(source_dir pixman "$pixman_version")
cairo_src=$(source_dir cairo "$cairo_version")

# Debian's patches touch configure.ac and Makefile.am files, which Debian
# regenerates with autoreconf; the shipped generated files are used as they
# are, so they are made newer than their inputs for make not to rerun the
# autotools.
settle_autotools() {
  local dir=$1
  touch "$dir/aclocal.m4"
  find "$dir" \( -name configure -o -name config.h.in -o -name Makefile.in \) -exec touch {} +
}
settle_autotools "$pixman_src"
settle_autotools "$cairo_src"

# --- Builds ----------------------------------------------------------------

# Runs a build step with its output in the library's log; the log's end on
# failure.
step() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $* (log: $log)" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# Whether library $1 of this target was built by this recipe; a library
# built again makes the ones after it stale.
part_done() { [ -f "$build/$1.done" ] && [ "$(cat "$build/$1.done")" = "$(stamp_text)" ]; }
mark_done() {
  local later=0 part
  for part in ffmpeg sdl2 pixman cairo; do
    [ "$later" = 1 ] && rm -f "$build/$part.done"
    [ "$part" = "$1" ] && later=1
  done
  stamp_text >"$build/$1.done"
}

# Fails when a DLL needs another DLL than Windows' own and the prefix's.
check_imports() {
  local host=$1 prefix=$2 dll name bad=0
  local own
  own=$(cd "$prefix/bin" && ls ./*.dll | sed 's|^\./||' | tr '[:upper:]' '[:lower:]')
  for dll in "$prefix"/bin/*.dll; do
    while read -r name; do
      name=$(echo "$name" | tr '[:upper:]' '[:lower:]')
      if grep -qx "$name" <<<"$own"; then
        continue
      fi
      case $name in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | \
        oleaut32.dll | imm32.dll | version.dll | winmm.dll | setupapi.dll | ws2_32.dll | \
        bcrypt.dll | msimg32.dll | msvcrt.dll | api-ms-win-*) ;;
      *)
        echo "$(basename "$dll") needs $name" >&2
        bad=1
        ;;
      esac
    done < <("$host-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
  [ "$bad" = 0 ]
}

elapsed() { echo $(($(date +%s) - $1)); }

# The libraries are built by build_<part> into the stage, $out, which is
# DESTDIR's copy of the prefix: the prefix itself is replaced only when all
# of them are there, so a build using it never sees it half made.
build_ffmpeg() {
  local arch=x86_64
  [ "$target" = i686 ] && arch=x86
  mkdir -p "$build/ffmpeg"
  (
    cd "$build/ffmpeg"
    step "$log" "$ffmpeg_src/configure" --prefix="$prefix" \
      --target-os=mingw32 --arch="$arch" --cross-prefix="$host-" --cc="$cc" --cxx="$cxx" \
      --pkg-config=pkg-config --enable-shared --disable-static \
      --disable-programs --disable-doc --disable-debug --disable-autodetect \
      --disable-everything --disable-avdevice --disable-avfilter --disable-postproc \
      --enable-w32threads --enable-zlib \
      --extra-ldflags="-L$zlib -static-libgcc" --extra-libs="$static_winpthread" \
      --enable-decoder=h264,hevc,aac,pcm_alaw,pcm_mulaw,adpcm_g726,adpcm_g726le,pcm_s16le,png,mjpeg,bmp \
      --enable-encoder=aac,pcm_alaw,pcm_mulaw,adpcm_g726,adpcm_g726le,pcm_s16le,png,mjpeg,bmp \
      --enable-parser=h264,hevc,aac,png,mjpeg,bmp \
      --enable-demuxer=mov,matroska,mpegts,h264,hevc,aac,wav,pcm_mulaw,pcm_alaw,g726,g726le,pcm_s16le,image2,image_png_pipe,image_jpeg_pipe,image_bmp_pipe,mjpeg \
      --enable-muxer=mp4,mov,matroska,mpegts,h264,hevc,adts,wav,pcm_mulaw,pcm_alaw,g726,g726le,pcm_s16le,image2,null \
      --enable-bsf=h264_mp4toannexb,hevc_mp4toannexb,extract_extradata,aac_adtstoasc \
      --enable-protocol=file
    # A component name configure does not know is only a warning there.
    if grep -q 'did not match anything' "$log"; then
      grep 'did not match anything' "$log" >&2
      exit 1
    fi
    step "$log" make -j"$jobs"
    step "$log" make install DESTDIR="$stage"
  )
  # The examples are sources, and the MSVC import libraries are of no use
  # to mingw-w64.
  rm -rf "$out/share/ffmpeg" "$out"/bin/*.lib
  install -D -m 644 "$ffmpeg_src/COPYING.LGPLv2.1" "$out/share/licenses/ffmpeg/COPYING.LGPLv2.1"
  install -m 644 "$ffmpeg_src/LICENSE.md" "$out/share/licenses/ffmpeg/LICENSE.md"
  install -D -m 644 /usr/share/doc/libz-mingw-w64-dev/copyright "$out/share/licenses/zlib/copyright"
}

build_sdl2() {
  step "$log" cmake -S "$sdl_src" -B "$build/sdl2" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$target.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF \
    -DSDL_AUDIO=ON -DSDL_WASAPI=ON -DSDL_DIRECTX=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON
  step "$log" cmake --build "$build/sdl2" -j "$jobs"
  DESTDIR=$stage step "$log" cmake --install "$build/sdl2"
  # sdl2.pc is for programs with SDL's main: -Dmain=SDL_main, SDL2main and
  # -mwindows (no console). The engine is a library that opens sound only,
  # so its users get the library alone and keep their own main.
  sed -i -e 's/^Libs: .*/Libs: -L${libdir} -lSDL2/' \
    -e 's/^Cflags: .*/Cflags: -I${includedir} -I${includedir}\/SDL2 -DSDL_MAIN_HANDLED/' \
    "$out/lib/pkgconfig/sdl2.pc"
  install -D -m 644 "$sdl_src/LICENSE.txt" "$out/share/licenses/SDL2/LICENSE.txt"
}

build_pixman() {
  mkdir -p "$build/pixman"
  (
    cd "$build/pixman"
    # Thread-local storage through Windows' own calls (pixman's code for
    # mingw), not the compiler's emulation, which needs winpthread.
    step "$log" "$pixman_src/configure" --host="$host" --prefix="$prefix" CC="$cc -static-libgcc" \
      ac_cv_tls=none --enable-shared --disable-static --disable-gtk --disable-libpng \
      --disable-openmp
    step "$log" make -C pixman -j"$jobs" install DESTDIR="$stage"
    step "$log" make install-pkgconfigDATA DESTDIR="$stage"
  )
  install -D -m 644 "$pixman_src/COPYING" "$out/share/licenses/pixman/COPYING"
}

build_cairo() {
  mkdir -p "$build/cairo"
  (
    cd "$build/cairo"
    # cairo asks for _FORTIFY_SOURCE, whose checks mingw-w64 has only in
    # libssp: off, as in the other libraries.
    step "$log" "$cairo_src/configure" --host="$host" --prefix="$prefix" CC="$cc -static-libgcc" \
      CFLAGS="-O2 -Wp,-U_FORTIFY_SOURCE" --enable-shared --disable-static \
      --enable-win32 --enable-win32-font --disable-xlib --disable-xcb --disable-ft --disable-fc \
      --disable-png --disable-ps --disable-pdf --disable-svg --disable-script \
      --disable-interpreter --disable-trace --disable-gobject --disable-full-testing
    step "$log" make -C src -j"$jobs" install DESTDIR="$stage"
  )
  install -D -m 644 "$cairo_src/COPYING" "$out/share/licenses/cairo/COPYING"
  install -m 644 "$cairo_src/COPYING-LGPL-2.1" "$cairo_src/COPYING-MPL-1.1" \
    "$out/share/licenses/cairo/"
}

build_target() {
  local target=$1 host=$1-w64-mingw32 prefix build stage out zlib started log part
  prefix=$(prefix_of "$target")
  build=$cache/build/$host
  stage=$build/stage
  out=$stage$prefix
  started=$(date +%s)
  # A library finished by an interrupted run of the same recipe is kept;
  # the ones after it are built again.
  part_done ffmpeg || rm -rf "$build"
  mkdir -p "$build" "$out"
  local cc=$host-gcc-posix cxx=$host-g++-posix
  # The compiler's runtime is linked into each DLL, as in our own DLLs, so
  # that they need only Windows' DLLs and each other: libgcc with
  # -static-libgcc (inside CC for libtool, which drops it from LDFLAGS), and
  # winpthread (the posix compilers' time functions) from its static library
  # before the compiler's own import of it.
  local static_winpthread="-Wl,-Bstatic -lwinpthread -Wl,-Bdynamic"
  # cairo finds pixman in the stage.
  export PKG_CONFIG_LIBDIR=$out/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
  unset PKG_CONFIG_PATH

  # zlib (Debian's mingw-w64 build, for the PNG coder) is linked into
  # libavcodec: a folder holding only its static library makes the linker
  # take that over the DLL's import library.
  zlib=$build/zlib
  mkdir -p "$zlib"
  ln -sf "/usr/$host/lib/libz.a" "$zlib/libz.a"

  for part in ffmpeg sdl2 pixman cairo; do
    if part_done "$part"; then
      echo "=== $target: $part (built before) ==="
      continue
    fi
    echo "=== $target: $part ==="
    log=$build/$part.log
    rm -rf "${build:?}/$part" "$log"
    "build_$part"
    echo "$part done at $(elapsed "$started") s"
    mark_done "$part"
  done

  # libtool's archives name build paths; pkg-config says what to link.
  rm -f "$out"/lib/*.la
  # pixman's default flags carry debug information.
  "$host-strip" --strip-unneeded "$out"/bin/*.dll
  check_imports "$host" "$out"
  cat "$ffmpeg_src/.ry-origin" "$sdl_src/.ry-origin" "$pixman_src/.ry-origin" \
    "$cairo_src/.ry-origin" >"$out/share/licenses/SOURCES.txt"
  stamp_text >"$out/stamp"
  rm -rf "$prefix.old"
  if [ -e "$prefix" ]; then
    mv "$prefix" "$prefix.old"
  fi
  mv "$out" "$prefix"
  rm -rf "$prefix.old" "$stage" "$build"/*.done
  echo "=== $target: done in $(elapsed "$started") s ==="
  echo "$prefix"
}

for target in "${targets[@]}"; do
  stamp=$(prefix_of "$target")/stamp
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(stamp_text)" ]; then
    echo "windows deps $target: up to date"
    prefix_of "$target"
    continue
  fi
  build_target "$target"
done
