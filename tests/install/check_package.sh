#!/usr/bin/env bash
# Builds the Debian package of a build folder with CPack and checks it: it
# holds exactly the installed files, under /usr, and depends on the media
# and X11 libraries the shared objects need; its libraries and ryplay are
# stripped, and the debug package beside it is named after each of them.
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

# Stripped: no debug sections in the package's ELF files; their debug
# information is in rydisplay-dbgsym, found by each file's build id.
dpkg-deb -x "$deb" "$work/unpacked"
dbgsym=$(ls "$work"/out/rydisplay-dbgsym_*.ddeb 2>/dev/null || true)
build_ids=$([ -z "$dbgsym" ] || dpkg-deb -f "$dbgsym" Build-Ids)
elves=0
for file in $(find "$work/unpacked" -type f); do
  case "$(file -b "$file")" in ELF*) ;; *) continue;; esac
  elves=$((elves + 1))
  sections=$(readelf -S -W "$file")
  case "$sections" in *.debug_*) echo "not stripped: ${file#"$work/unpacked"}"; exit 1;; esac
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: //p')
  case " $build_ids " in *" $id "*) ;; *) echo "no debug package entry for ${file#"$work/unpacked"}"; exit 1;; esac
done
if [ "$elves" -ne 4 ]; then
  echo "$elves ELF files in the package, not the three libraries and ryplay"; exit 1
fi
echo "$(basename "$deb"): $(wc -l <"$work/packaged") files, stripped; Depends: $depends"
echo "$(basename "$dbgsym"): Build-Ids $build_ids"
