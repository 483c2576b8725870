#!/usr/bin/env bash
# Installs what is missing, builds, lays the demo device root in ./demo-root with DAISY books, a
# talking book, text documents and audio files for the player on its external card and starts
# the program on the board simulator with the card in its slot; vocamor is started again when it
# ends with 1 or 2 (the device's restarts) or dies by a fault (tools/vocamor-launch), and not on
# 3 (switched off) or anything else.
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
# The player mode's audio: short tones in two folders, in each format it plays, and a playlist
# of some of them. Made once, beside the card and moved in whole, so that an interrupted set-up
# leaves no half folder and what the user changed there stays.
MUSIC="$CARD/Музыка"
if [ ! -d "$MUSIC" ]; then
  # Vorbis where ffmpeg has its encoder, else Opus: both are OGG files to the player.
  encoders="$(ffmpeg -hide_banner -encoders 2>/dev/null)"
  ogg=libopus
  case "$encoders" in *libvorbis*) ogg=libvorbis ;; esac
  parts="$(mktemp -d "$BUILD_DIR/demo-music.XXXXXX")"
  mkdir -p "$parts/Утро" "$parts/Вечер"
  tone() { ffmpeg -v error -y -f lavfi -i "sine=frequency=$1:duration=$2" -ac 1 -c:a "$3" "$parts/$4"; }
  tone 440 4 libmp3lame "Утро/1 Ля.mp3"
  tone 494 3 flac "Утро/2 Си.flac"
  tone 523 4 "$ogg" "Утро/3 До.ogg"
  tone 587 3 aac "Вечер/1 Ре.m4a"
  tone 659 5 libmp3lame "Вечер/2 Ми.mp3"
  tone 698 3 "$ogg" "Вечер/3 Фа.ogg"
  printf '#EXTM3U\n#EXTINF:4,Ля\nУтро/1 Ля.mp3\n#EXTINF:3,Ре\nВечер/1 Ре.m4a\n' >"$parts/Ля и Ре.m3u"
  chmod 755 "$parts"
  mv "$parts" "$MUSIC"
fi
# The recorder's input (microphone and line input) is a short tone, so a recording can be made
# at once; VOCAMOR_AUDIO_IN= (empty) records from the sound card instead.
if [ -z "${VOCAMOR_AUDIO_IN+set}" ]; then
  export VOCAMOR_AUDIO_IN="$(cd "$BUILD_DIR" && pwd)/demo-input.wav"
  [ -f "$VOCAMOR_AUDIO_IN" ] || ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=5" -ar 44100 -ac 1 "$VOCAMOR_AUDIO_IN"
fi
echo "run.sh: demo device root laid in $ROOT, with DAISY books, a talking book, text documents (TXT, DOC, DOCX, RTF, ODT, EPUB, FB2, HTML, XML, PDF) and audio files (MP3, FLAC, OGG, M4A, an M3U playlist) on its card"
# The device's launcher starts vocamor (here with the simulator around it) again after a
# restart it asked for and after a fault that killed it, as the device comes back up by itself.
code=0
tools/vocamor-launch tools/vocamor-sim --card "$ROOT" || code=$?
echo "run.sh: vocamor ended with $code"
exit "$code"
