// Station addresses that answer with a playlist instead of audio, as station directories hand
// them out (".pls" and ".m3u" files): telling such an answer from audio by its first bytes and
// its content type, and taking the first stream it names.
#pragma once

#include <cstddef>
#include <string>

// The most of a playlist answer that is read; a longer answer is no station playlist.
inline constexpr size_t kStationPlaylistLimit = 65536;
// Bytes of an answer looked at to tell a playlist from audio.
inline constexpr size_t kStationAnswerHead = 64;

// Whether an answer of `contentType` (parameters and letter case aside) that begins with
// `head` is a playlist: a PLS or M3U content type, or a text that begins (after a byte-order
// mark and blanks) with "[playlist]", an http or https address, or "#" (M3U tags and comments)
// when the head is text. Audio never does, also when joined at any byte of the stream.
bool stationAnswerIsPlaylist(const std::string& contentType, const std::string& head);

// The first http or https stream that the playlist `body` names: a PLS file (in the PLS
// reader's order, where File1 comes first when there is one), an extended M3U, or a plain list of addresses with
// comment lines; "" when it names none, or when it is an HLS playlist, whose segments are no
// station stream.
std::string stationPlaylistFirstStream(const std::string& body, const std::string& contentType);
