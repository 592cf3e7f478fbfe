#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need,
# the Windows cross builds and Wine included (with what the Windows media
# libraries are built with from Debian's sources: dpkg-dev, nasm, zlib).
# Does nothing when all of them are there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git gcc-multilib g++-multilib clang-format dpkg-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev ffmpeg
  libsdl2-dev
  libx11-dev libxext-dev libx11-xcb-dev libxcb-shm0-dev xvfb
  libcairo2-dev fonts-dejavu-core
  clang-14 libclang-rt-14-dev valgrind
  mingw-w64 wine wine64
  nasm libz-mingw-w64-dev
  # ryplay rtsp://... and --talk-to (GStreamer's rtspsrc, depayloaders,
  # appsink, RTSP and RTP libraries; GIO's TLS for rtsps://) and their test
  # cameras (GStreamer's RTSP server through the system Python; its parsers
  # are in -bad).
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad glib-networking
  gir1.2-gst-rtsp-server-1.0 gir1.2-gstreamer-1.0 gir1.2-gst-plugins-base-1.0 python3-gi
)
# Wine for 32-bit Windows programs comes from the i386 architecture.
i386_packages=(wine32:i386)

missing=()
for p in "${packages[@]}" "${i386_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
# Other installs may hold the package lock for a while.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -o DPkg::Lock::Timeout=300 -y -qq \
  --no-install-recommends "${missing[@]}"
