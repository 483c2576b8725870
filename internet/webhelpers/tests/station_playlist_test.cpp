// Station addresses that answer with their playlist: which answers are taken for playlists (by
// content type or first bytes, never audio), and which stream of each playlist shape as
// directories and sites serve them is played first; playlists that name no web stream, and HLS
// playlists, give none.
#include "internet/webhelpers/station_playlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StationPlaylist, AnswersAreTakenForPlaylistsByTypeOrFirstBytes)
{
  const std::string mp3Frame("\xFF\xFB\x90\x64\x00\x00\x00\x00", 8);
  const struct {
    const char* type;
    std::string head;
    bool playlist;
  } rows[] = {
      {"audio/x-scpls", "", true},
      {"Audio/X-MpegURL; charset=UTF-8", "", true},
      {"application/vnd.apple.mpegurl", "#EXTM3U", true},
      {"application/pls+xml", "", true},
      // Served as text or bytes by sites that know no better: the body tells.
      {"text/plain", "\xEF\xBB\xBF\r\n[Playlist]\r\nNumberOfEntries=1", true},
      {"application/octet-stream", "#EXTM3U\n#EXTINF:-1,Radio", true},
      {"text/plain", "  http://radio.example/live\n", true},
      {"text/plain", "# comment first\nhttp://radio.example/live", true},
      {"", "HTTPS://radio.example/live", true},
      // Audio, a page and an ICY-less bare stream are not.
      {"audio/mpeg", mp3Frame, false},
      {"audio/aacp", "\xFF\xF1\x50\x80", false},
      {"text/html", "<html><body>Not found</body></html>", false},
      {"", "", false},
      {"text/plain", "# Радио России\nhttp://radio.example/live", true},
      // A stream joined in the middle of its audio may begin with any byte.
      {"audio/mpeg", std::string("#\x9C\x01\xFF\xFB\x90\x64\x00", 8) + mp3Frame, false},
      {"", std::string("#EXT\x00\xFF\xFB", 7), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(stationAnswerIsPlaylist(row.type, row.head), row.playlist) << row.type << " | " << row.head;
  }
}

TEST(StationPlaylist, TheFirstWebStreamOfEachShapeIsTaken)
{
  const struct {
    const char* name;
    const char* type;
    std::string body;
    const char* stream;
  } rows[] = {
      {"directory pls", "audio/x-scpls",
       "[playlist]\nnumberofentries=2\nFile1=http://a.example:8000/;\nTitle1=(#1 - 5/500) Radio\nLength1=-1\n"
       "File2=http://b.example:8000/;\nTitle2=(#2 - 1/500) Radio\nLength2=-1\nVersion=2\n",
       "http://a.example:8000/;"},
      {"pls with File10", "audio/x-scpls",
       "[playlist]\r\nFile2=http://two.example/\r\nFile10=http://ten.example/\r\nFile1=http://one.example/\r\n",
       "http://one.example/"},
      {"pls of another letter case", "audio/scpls", "[Playlist]\r\nNumberOfEntries=1\r\nFile1=http://one.example/\r\n",
       "http://one.example/"},
      {"pls with a BOM and a local entry first", "text/plain",
       "\xEF\xBB\xBF[playlist]\nFile1=C:\\Music\\song.mp3\nFile2=https://radio.example/live\n",
       "https://radio.example/live"},
      {"extended m3u", "audio/x-mpegurl",
       "#EXTM3U\r\n#EXTINF:-1,Radio One\r\nhttp://one.example/stream\r\n"
       "#EXTINF:-1,Radio Two\r\nhttp://two.example/\r\n",
       "http://one.example/stream"},
      {"extended m3u with a local entry first", "audio/mpegurl",
       "#EXTM3U\n#EXTINF:-1,Local\n/Internal Card/RUNTIME/books2.db\n#EXTINF:-1,Radio\nhttp://radio.example/\n",
       "http://radio.example/"},
      {"plain list with comments", "audio/x-mpegurl",
       "# Radio playlist\n\n  http://radio.example/live.mp3  \r\nhttp://backup.example/live.mp3\n",
       "http://radio.example/live.mp3"},
      {"plain list without a type", "", "http://radio.example/live\n", "http://radio.example/live"},
      // Nothing to play here.
      {"pls without entries", "audio/x-scpls", "[playlist]\nNumberOfEntries=0\nVersion=2\n", ""},
      {"pls of files only", "audio/x-scpls", "[playlist]\nFile1=/etc/passwd\n", ""},
      {"m3u of files only", "audio/x-mpegurl", "#EXTM3U\n#EXTINF:-1,x\nfile:///etc/passwd\n../../x.mp3\n", ""},
      {"hls media playlist", "application/vnd.apple.mpegurl",
       "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://cdn.example/seg1.ts\n", ""},
      {"hls variants", "application/x-mpegurl",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\nhttp://cdn.example/low.m3u8\n", ""},
      {"not a playlist", "text/html", "<html></html>", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(stationPlaylistFirstStream(row.body, row.type), row.stream) << row.name;
  }
}

}  // namespace
