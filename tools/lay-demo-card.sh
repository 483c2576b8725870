#!/usr/bin/env bash
# Lays the demo card of a device root ("External Card" under it) as a user's card is laid out
# for this device, where each mode finds its own content: the player's music in "Музыка", the
# DAISY and talking books under "Чтение" and the text documents in "Документы" (those two made
# by the demo books' maker of the build). The player walks the whole card in name order and so
# starts in the music. Made once: what stands there, and what the user changed, stays; the demo
# folders of an older set-up move to their present places.
set -euo pipefail
ROOT="${1:?usage: lay-demo-card.sh <device root> <make-demo-books program>}"
MAKER="${2:?usage: lay-demo-card.sh <device root> <make-demo-books program>}"

# The card's files wait in ".removed-External Card" when it was pulled before vocamor last ended;
# its next insertion brings that folder back in place of an empty one, so the books go there.
CARD="$ROOT/External Card"
if [ -d "$ROOT/.removed-External Card" ] && [ -z "$(ls -A "$CARD" 2>/dev/null)" ]; then
  CARD="$ROOT/.removed-External Card"
fi
mkdir -p "$CARD"

# An older set-up put the books beside the music, where the player met them first.
for books in "Аудиокниги" "Книги DAISY"; do
  if [ -d "$CARD/$books" ] && [ ! -e "$CARD/Чтение/$books" ]; then
    mkdir -p "$CARD/Чтение"
    mv "$CARD/$books" "$CARD/Чтение/$books"
  fi
done
# Its playlist was named ".m3u", which the device takes for a talking book; left as it was made,
# it becomes the ".m3u8" playlist of today.
PLAYLIST='#EXTM3U\n#EXTINF:4,Ля\nУтро/1 Ля.mp3\n#EXTINF:3,Ре\nВечер/1 Ре.m4a\n'
OLD_LIST="$CARD/Музыка/Ля и Ре.m3u"
if [ -f "$OLD_LIST" ] && [ ! -e "${OLD_LIST}8" ] && [ "$(cat "$OLD_LIST")" = "$(printf "$PLAYLIST")" ]; then
  mv "$OLD_LIST" "${OLD_LIST}8"
fi

"$MAKER" "$CARD"

# Its M3U book did not name itself, and the talking books said it had no title; left as it was
# made, the list gets the name line that the maker writes today.
TEREMOK="$CARD/Чтение/Аудиокниги/Teremok.m3u"
old_teremok() {
  printf '#EXTM3U\r\n'
  for i in 1 2 3; do printf '#EXTINF:20,Теремок, часть %d\r\nTeremok/0%d.mp3\r\n' "$i" "$i"; done
}
if [ -f "$TEREMOK" ] && cmp -s "$TEREMOK" <(old_teremok | iconv -f UTF-8 -t CP1251); then
  { printf '#EXTM3U\r\n#PLAYLIST:Теремок\r\n'; tail -n +2 <(old_teremok); } | iconv -f UTF-8 -t CP1251 >"$TEREMOK.new"
  mv "$TEREMOK.new" "$TEREMOK"
fi

# The player's music: short tones in two folders, in each format it plays, and a playlist of
# some of them. A list in UTF-8 is named ".m3u8": the player plays it, and the talking books
# leave it alone. Made once, beside the card and moved in whole, so that an interrupted set-up
# leaves no half folder and what the user changed there stays; the device root holds it
# meanwhile, on the card's file system and outside every medium.
MUSIC="$CARD/Музыка"
if [ ! -d "$MUSIC" ]; then
  # Vorbis where ffmpeg has its encoder, else Opus: both are OGG files to the player.
  encoders="$(ffmpeg -hide_banner -encoders 2>/dev/null)"
  ogg=libopus
  case "$encoders" in *libvorbis*) ogg=libvorbis ;; esac
  parts="$(mktemp -d "$ROOT/.demo-music.XXXXXX")"
  mkdir -p "$parts/Утро" "$parts/Вечер"
  tone() { ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=$1:duration=$2" -ac 1 -c:a "$3" "$parts/$4"; }
  tone 440 4 libmp3lame "Утро/1 Ля.mp3"
  tone 494 3 flac "Утро/2 Си.flac"
  tone 523 4 "$ogg" "Утро/3 До.ogg"
  tone 587 3 aac "Вечер/1 Ре.m4a"
  tone 659 5 libmp3lame "Вечер/2 Ми.mp3"
  tone 698 3 "$ogg" "Вечер/3 Фа.ogg"
  printf "$PLAYLIST" >"$parts/Ля и Ре.m3u8"
  chmod 755 "$parts"
  mv "$parts" "$MUSIC"
fi
