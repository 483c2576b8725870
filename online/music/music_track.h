// What the music services' nodes share: the titles of search results, the search entry's
// opening, playing a resolved track address with the player's keys, and saving a track to the
// music folder of the external card.
#pragma once

#include <string>

class VoiceMenuNode;

// "<artist> <title>" in Windows-1251 from the UTF-8 texts (a missing artist leaves the blank).
std::string musicResultTitle(const std::string& artistUtf8, const std::string& titleUtf8);

// Asks the query of a search entry (typed or spoken) and traces it under the class's name
// ("YandexMusicSearchNode"); the query in Windows-1251, empty when none was given.
std::string readMusicQuery(const std::string& tag, bool keyboard);

// Said by a search entry that found nothing.
void sayNothingFound();

// Plays the address with the player's keys: Play speaks position and total, Previous and Next
// jump, GoBegin restarts, ContextMenu runs the node's menu; Stop or the end stops. An address
// without a size or a track that does not fit on the internal card is not played.
void playMusicTrack(VoiceMenuNode* node, const std::string& address, const std::string& tag,
                    const char* executeName);

// Saves the address as "<safe title>.mp3" in "/External Card/Музыка", through a temporary file
// renamed over an earlier save only when the download succeeded; says the outcome.
void saveMusicTrack(const std::string& address, const std::string& title1251);
