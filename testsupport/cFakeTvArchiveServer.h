// The LimeHD TV archive for tests, on a server the test owns: the channel list, the programme
// guides by channel, and archived programmes as HLS playlists of transport-stream segments that
// ffmpeg made (AAC audio beside a small MPEG-2 picture, as TV segments carry).
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <memory>
#include <string>
#include <vector>

class cFakeTvArchiveServer {
public:
  struct Channel {
    int id = 0;
    std::string name;  // UTF-8
    bool hasEpg = true;
    int epgId = 0;
  };
  struct Programme {
    std::string title;
    std::string time;
    std::string desc;
    std::string url;  // empty: the member is left out
    int begin = 0;
    int end = 0;
    bool current = false;
  };
  struct Day {
    std::string title;
    std::vector<Programme> programmes;
  };

  explicit cFakeTvArchiveServer(cFakeHttpServer& server);
  ~cFakeTvArchiveServer();
  cFakeTvArchiveServer(const cFakeTvArchiveServer&) = delete;
  cFakeTvArchiveServer& operator=(const cFakeTvArchiveServer&) = delete;

  std::string base() const;

  static std::string channelsJson(const std::vector<Channel>& channels);
  static std::string epgJson(const std::vector<Day>& days);
  void channels(const std::vector<Channel>& channels);
  void epg(int channelId, const std::vector<Day>& days);
  // The User-Agent headers of the list and guide requests, in order.
  std::vector<std::string> agentsSeen() const;

  // `count` segments of `secondsEach` seconds made by ffmpeg into `folder` (seg0.ts ...);
  // false when ffmpeg failed.
  static bool makeSegments(const std::string& folder, int count, int secondsEach);
  // Serves the programme under `archivePath` ("/arch/1/"): the playlist
  // "tracks-a1/index-<begin>-<duration>.m3u8" holds `comments` comment lines, then the segments'
  // names; each segment at "tracks-a1/<name>". With `segmentSeconds` above 0 the playlist is a
  // full HLS one (an "#EXTINF" before each segment, "#EXT-X-ENDLIST" after them), as players
  // other than the device's need. Returns the archive base URL.
  std::string archive(const std::string& archivePath, int begin, int duration, const std::vector<std::string>& segments,
                      int comments, int segmentSeconds = 0);
  // Fails the segment of that name with the status.
  void failSegment(const std::string& archivePath, const std::string& name, int status);

private:
  struct sState;
  std::shared_ptr<sState> m_state;
};
