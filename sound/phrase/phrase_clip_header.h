// The check of a recorded clip before it is joined to its neighbours: a clip is MPEG audio
// that starts with a frame or follows an ID3 version 2.4 header, which is dropped so that
// joined clips form one stream.
#pragma once

#include <cstddef>
#include <cstdint>

// Null when the clip can be joined, with `audioOffset` set to where its audio begins; else
// the name of the format error ("MSGID_NO_ID3V2_TAG", "MSGID_BAD_ID3V2_FLAGS",
// "MSGID_ID3V2_EXTENDED_NOT_IMPLEMENTED", "UNEXPECTED_END_OF_DATA"). Reads only `length` bytes.
const char* phrase_clip_audio_offset(const uint8_t* data, size_t length, size_t* audioOffset);
