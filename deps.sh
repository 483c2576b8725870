#!/usr/bin/env bash
# The one list of Debian packages that the build, the demo and the tests need.
# Installs whatever is missing; does nothing when everything is present.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config ccache lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libsimpleini-dev
  libpoco-dev libxml++2.6-dev                     # XML writing (settings export), DOM and XPath
  libpcre3-dev zlib1g-dev libminizip-dev          # regular expressions, zip archives
  libpoppler-cpp-dev                              # PDF text
  libsqlite3-dev sqlite3                          # databases; sqlite3 for fixtures and checks
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev  # audio decoding
  libsonic-dev libshine-dev portaudio19-dev       # tempo, MP3 encoding, sound card
  libespeak-ng-dev espeak-ng-data                 # speech synthesis
  libcurl4-openssl-dev libssl-dev                 # HTTP(S) client
  libcjson-dev                                    # JSON answers of the pocket router
  libflac-dev libwebrtc-audio-processing-dev      # spoken search: FLAC upload, 48-to-16 kHz resampler
  libcpp-httplib-dev openssl                      # fake servers and a test CA in tests
  # tools that tests use to make and check fixtures
  ffmpeg unzip
  espeak-ng                                       # the reference voice that Sapvox's output is measured against
  pandoc libcairo2-dev qpdf                       # office documents, drawn and encrypted PDFs
  # vocamor-sim, the terminal front end of the simulator
  python3
)

tools/apt-install.sh "${PACKAGES[@]}"
