// The message database "/Internal Card/bin/msg2025.db": one row of table narrator_ru per
// message id, with the wording of each voice and the narrator's recorded clip. Opened
// read-only for every lookup; nothing in the program writes it.
#pragma once

#include "sound/phrase/cComplexPhrase.h"

// The device path of the message database.
inline constexpr const char* MSGDB_DEVICE_PATH = "/Internal Card/bin/msg2025.db";

// The chunk of a message id for a narrator (0 synthesiser wording, 1 recorded clip with the
// narrator's wording, other values the RHVoice wording). A missing row or a database
// failure gives a text chunk that says so; the failure is logged, never thrown.
cComplexPhrase::PhraseChunk phrase_message_chunk(const char* msgid, int narrator);
