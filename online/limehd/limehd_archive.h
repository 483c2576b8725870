// The LimeHD TV archive: its channel list and programme guides (JSON), the channels the device
// offers, and the download of one archived programme's sound track from its transport-stream
// segments.
#pragma once

#include <string>
#include <vector>

struct LimeHDChannel {
  int id = 0;
  int guideId = 0;   // the channel's "epg_id" when it has a guide; not used further
  std::string name;  // Windows-1251
};

struct LimeHDTelecast {
  std::string title;        // Windows-1251: day, time and programme title
  std::string description;  // Windows-1251
  std::string archiveBase;  // the programme's url up to its first "index"
  int begin = 0;
  int end = 0;
};

// The channel names the device lists, each followed by a line feed (Windows-1251).
const std::string& limeHdChannelWhitelist();
// Whether the name followed by a line feed occurs anywhere in the list (so "ТВ" is in it).
bool limeHdChannelListed(const std::string& name1251);

// The channels of a channel list answer, in order; an element without an integer "id" or a
// string "name_ru" is skipped.
void LimeHDParseChannels(std::vector<LimeHDChannel>& list, const std::string& answer);
// The archived programmes of a guide answer, newest first: those with a string "url" and
// integer "begin" and "end" that are not on air ("current" true).
void LimeHDParseEpg(std::vector<LimeHDTelecast>& list, const std::string& answer);

// The service's requests, with its Android user agent; any status but 200 gives an empty list.
void LimeHDLoadChannels(std::vector<LimeHDChannel>& list);
void LimeHDLoadEpg(std::vector<LimeHDTelecast>& list, int channelId);

// Downloads the programme's playlist and appends the audio of each of its segments to the file
// at `path` (a Windows-1251 device path), speaking the percentage done now and then. Each
// segment passes through a temporary file of its own in the TMP folder, deleted after use.
// False when the playlist, the file or any segment fails (Stop included).
bool download_telecast(const std::string& base, int begin, int end, const std::string& path);
