#!/usr/bin/env bash
# The one list of Debian packages that the build, the demo and the tests need.
# Installs whatever is missing; does nothing when everything is present.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libsimpleini-dev
  libpcre3-dev zlib1g-dev libminizip-dev          # regular expressions, zip archives
  libsqlite3-dev sqlite3                          # databases; sqlite3 for fixtures and checks
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev  # audio decoding
  libsonic-dev libshine-dev portaudio19-dev       # tempo, MP3 encoding, sound card
  libespeak-ng-dev espeak-ng-data                 # speech synthesis
  espeak-ng                                       # the command-line voice that bench/startup compares with
  libcurl4-openssl-dev libssl-dev                 # HTTP(S) client
  libcpp-httplib-dev openssl                      # fake servers and a test CA in tests
  # tools that tests use to make and check fixtures
  ffmpeg unzip
  # vocamor-sim, the terminal front end of the simulator
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps.sh: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
