#!/usr/bin/env bash
# Installs what is missing, builds, lays the demo device root in ./demo-root with music for the
# player, DAISY and talking books and text documents on its external card and starts
# the program on the board simulator with the card in its slot; vocamor is started again when it
# ends with 1 or 2 (the device's restarts) or dies by a fault (tools/vocamor-launch), and not on
# 3 (switched off) or anything else.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh --target device
ROOT="${VOCAMOR_ROOT:-$PWD/demo-root}"
tools/lay-device-root.sh "$ROOT"
BUILD_DIR="${VOCAMOR_BUILD_DIR:-build}"
tools/lay-demo-card.sh "$ROOT" "$BUILD_DIR/make-demo-books"
# The recorder's input (microphone and line input) is a short tone, so a recording can be made
# at once; VOCAMOR_AUDIO_IN= (empty) records from the sound card instead.
if [ -z "${VOCAMOR_AUDIO_IN+set}" ]; then
  export VOCAMOR_AUDIO_IN="$(cd "$BUILD_DIR" && pwd)/demo-input.wav"
  [ -f "$VOCAMOR_AUDIO_IN" ] || ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=5" -ar 44100 -ac 1 "$VOCAMOR_AUDIO_IN"
fi
echo "run.sh: demo device root laid in $ROOT; on its card: Музыка (MP3, FLAC, OGG, M4A, an M3U8 playlist), Чтение/Аудиокниги (two talking books), Чтение/Книги DAISY (two DAISY books), Документы (TXT, DOC, DOCX, RTF, ODT, EPUB, FB2, HTML, XML, PDF)"
# The device's launcher starts vocamor (here with the simulator around it) again after a
# restart it asked for and after a fault that killed it, as the device comes back up by itself.
code=0
tools/vocamor-launch tools/vocamor-sim --card "$ROOT" || code=$?
echo "run.sh: vocamor ended with $code"
exit "$code"
