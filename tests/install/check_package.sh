#!/usr/bin/env bash
# Builds the Debian package of a build folder with CPack and checks it: it
# holds exactly the installed files, under /usr, and depends on the media
# and X11 libraries the shared objects need.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/stage" && find . -type f -o -type l | sed 's|^\.||' | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | sort >"$work/packaged"
if ! diff -u "$work/installed" "$work/packaged"; then
  echo "the package does not hold exactly the installed files"; exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libavcodec libavformat libavutil libswscale libswresample libx11-6 libxcb-shm0 libcairo2 libsdl2 \
  libc6 libstdc++6; do
  case "$depends" in *"$lib"*) ;; *) echo "no dependency on $lib: $depends"; exit 1;; esac
done
echo "$(basename "$deb"): $(wc -l <"$work/packaged") files; Depends: $depends"
