#!/usr/bin/env bash
# Lays a device root in the given host folder: the storage roots, the program's RUNTIME
# folder, the program files of the device image the build made (default: the image folder of
# the build folder, $VOCAMOR_BUILD_DIR or build) and the description of the RHVoice voice.
# Existing content (positions, settings, books) is kept; the image's files replace older
# copies of themselves.
set -euo pipefail
ROOT="${1:?usage: lay-device-root.sh <host folder> [image folder]}"
TOP="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${VOCAMOR_BUILD_DIR:-build}"
case "$BUILD_DIR" in
  /*) ;;
  *) BUILD_DIR="$TOP/$BUILD_DIR" ;;
esac
IMAGE="${2:-$BUILD_DIR/image}"
if [ ! -d "$IMAGE/Internal Card/bin" ]; then
  echo "lay-device-root.sh: no device image in $IMAGE (build first)" >&2
  exit 1
fi

mkdir -p "$ROOT/Internal Card/bin" "$ROOT/Internal Card/RUNTIME" "$ROOT/External Card" "$ROOT/Windows"
cp -R "$IMAGE/." "$ROOT/"

VOICE="$ROOT/Internal Card/Voices/RHVoice-M1"
mkdir -p "$VOICE"
printf 'name=M1\nlanguage=Russian\ngender=male\n' > "$VOICE/voice.info"
