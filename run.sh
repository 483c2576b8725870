#!/usr/bin/env bash
# Installs what is missing, builds, lays the demo device root in ./demo-root with DAISY books, a
# talking book and text documents on its external card and starts the program on the board
# simulator with the card in its slot; vocamor is started again when it ends with 1 or 2 (the
# device's restarts) and not on 3 (switched off) or anything else.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh --target device
ROOT="${VOCAMOR_ROOT:-$PWD/demo-root}"
tools/lay-device-root.sh "$ROOT"
# The card's files wait in ".removed-External Card" when it was pulled before vocamor last ended;
# its next insertion brings that folder back in place of an empty one, so the books go there.
CARD="$ROOT/External Card"
if [ -d "$ROOT/.removed-External Card" ] && [ -z "$(ls -A "$CARD" 2>/dev/null)" ]; then
  CARD="$ROOT/.removed-External Card"
fi
BUILD_DIR="${VOCAMOR_BUILD_DIR:-build}"
"$BUILD_DIR/make-demo-books" "$CARD"
# The recorder's input (microphone and line input) is a short tone, so a recording can be made
# at once; VOCAMOR_AUDIO_IN= (empty) records from the sound card instead.
if [ -z "${VOCAMOR_AUDIO_IN+set}" ]; then
  export VOCAMOR_AUDIO_IN="$(cd "$BUILD_DIR" && pwd)/demo-input.wav"
  [ -f "$VOCAMOR_AUDIO_IN" ] || ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=5" -ar 44100 -ac 1 "$VOCAMOR_AUDIO_IN"
fi
echo "run.sh: demo device root laid in $ROOT, with DAISY books, a talking book and text documents (TXT, DOC, DOCX, RTF, ODT, EPUB, FB2, HTML, XML, PDF) on its card"
while true; do
  code=0
  tools/vocamor-sim --card "$ROOT" || code=$?
  case "$code" in
    1|2) echo "run.sh: vocamor restarts (exit code $code)" ;;
    *) echo "run.sh: vocamor ended with $code"; exit "$code" ;;
  esac
done
