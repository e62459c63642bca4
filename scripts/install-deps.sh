#!/usr/bin/env bash
# Installs the Debian packages the build needs; quiet and quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ccache pkg-config python3 clang-format clang lld libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source
  zlib1g-dev libpng-dev libjpeg-dev libflac-dev libogg-dev libvorbis-dev
  libexpat1-dev libsqlite3-dev sqlite3 libelf-dev libfontconfig1-dev fonts-liberation libgif-dev
  libxml2-utils zip unzip
  libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libasound2-dev libgl-dev
  libosmesa6-dev libglu1-mesa-dev
  xvfb xauth xdotool x11-apps openbox
  rapidjson-dev libsimdjson-dev
  python3-mido
  libjack-jackd2-dev jackd2
  swh-lv2
  sox sndfile-programs flac
  libwebkit2gtk-4.0-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and installing them needs root:" >&2
  echo "  ${missing[*]}" >&2
  echo "run: sudo $0" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
