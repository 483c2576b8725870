// HLS stations of imported playlists as real servers give them: a whole (VOD) playlist of 600
// segments plays from its first segment to its last and ends by itself; Stop held during the
// open of a station that yields nothing is answered at once wherever the open stands, and leaves
// the user in the list; a fetched master playlist whose variants are relative addresses plays,
// while one copied to the card is refused with a word.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakeHlsServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace internet_steps;

// The fake stations' tone.
constexpr int kHlsToneHz = 440;
constexpr const char kHlsBroken[] = "open of the station broken by a key";

// An M3U8 file of HLS station entries, one a URL.
std::string stationList(std::initializer_list<std::string> urls)
{
  std::string text = "#EXTM3U\n";
  for (const std::string& url : urls) text += "#EXT-X-STREAM-INF:BANDWIDTH=64000\n" + url + "\n";
  return text;
}

// Transcript lines so far (read or not) that contain `what`.
size_t linesWith(cVocamorProcess& vocamor, const std::string& what)
{
  size_t count = 0;
  for (const std::string& line : vocamor.transcript.allLines()) count += line.find(what) != std::string::npos ? 1 : 0;
  return count;
}

// Leaves the internet mode from the list with Stop and switches the device off.
void leaveAndSwitchOff(cVocamorProcess& vocamor)
{
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));
}

// Waits (host time, bounded) until `reached` holds.
template <typename tReached>
bool waitUntil(tReached reached)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (!reached()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(HlsStations, AWholePlaylistOf600SegmentsPlaysToItsEnd)
{
  constexpr int kSegments = 600;
  constexpr unsigned kVodScale = 20;
  cVocamorProcess vocamor;
  const std::string capture = vocamor.root.hostPath("/capture.wav");
  vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + capture);
  cFakeHlsServer station(kVodScale);
  ASSERT_TRUE(station.start(cFakeHlsServer::eAdts, kSegments, 4, 0));
  const std::string vod = station.serveVod();

  sCatalogue catalogue(vocamor);
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.insertCard());
  vocamor.root.writeFile("/External Card/Radio/vod.M3U8", stationList({vod}));
  ASSERT_NO_FATAL_FAILURE(importPlaylistAndOpen(vocamor, 1));

  // Ten minutes of program time pass in half a minute; the stream ends after its last segment
  // and the station stops by itself, without a key.
  ASSERT_TRUE(vocamor.changeTimeScale(kVodScale));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_STOP", std::chrono::minutes(4)))
      << "the station did not end by itself; segments asked: last " << station.segmentRequests(kSegments - 1);
  for (int64_t sequence = 0; sequence < kSegments; ++sequence)
    ASSERT_EQ(station.segmentRequests(sequence), 1u) << "segment " << sequence;
  EXPECT_EQ(station.requests("/vod.m3u8"), 1u) << "a whole playlist is not asked for again";

  ASSERT_NO_FATAL_FAILURE(leaveAndSwitchOff(vocamor));
  // The position at the end: every segment's second played.
  std::smatch played;
  const std::string log = vocamor.logText();
  ASSERT_TRUE(std::regex_search(log, played, std::regex("ImportedM3uStationNode::execute: stream ended after ([0-9.]+) s")))
      << "no end of the stream in the log";
  EXPECT_GE(std::atof(played[1].str().c_str()), kSegments - 1.0);
  EXPECT_GE(longestTone(capture, kHlsToneHz), kSegments - 5.0) << "the tone was not heard whole";
}

// Stop is held for half a second of program time (the clock runs at the host's pace) at each
// point where an open can wait; by the end of the hold the open has been broken off, the stop
// prompt follows, and the next key still walks the list: the mode was not left.
TEST(HlsStations, StopHeldDuringAnOpenIsAnsweredWithinHalfASecondWhereverItStands)
{
  cVocamorProcess vocamor;
  cFakeHlsServer station(1);
  ASSERT_TRUE(station.start(cFakeHlsServer::eAdts, 8, 3, 0));
  station.holdPlaylist(true);
  station.http().serve("/one.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\nseg0.aac\n", "application/vnd.apple.mpegurl");
  station.http().serve("/slow.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\nseg0.aac\nslow.aac\n",
                       "application/vnd.apple.mpegurl");
  station.http().serve("/slow.aac", std::string(200000, '\xff'), "audio/aac");
  station.http().throttle("/slow.aac", 100);
  const std::string refused = station.serveRefused();

  sCatalogue catalogue(vocamor);
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.insertCard());
  vocamor.root.writeFile("/External Card/Radio/quiet.M3U8",
                         stationList({station.playlistUrl(), refused, station.http().url("/one.m3u8"),
                                      station.http().url("/slow.m3u8")}));
  ASSERT_NO_FATAL_FAILURE(importPlaylistAndOpen(vocamor, 4));
  ASSERT_TRUE(vocamor.changeTimeScale(1));

  const struct {
    const char* point;
    std::function<bool()> reached;
  } points[] = {
      {"playlist unanswered", [&] { return station.playlistRequests() >= 1; }},
      {"playlist refused", [&] { return station.requests("/refused.m3u8") >= 2; }},
      {"one segment, waiting for the next", [&] { return station.requests("/one.m3u8") >= 2; }},
      {"segment downloading", [&] { return station.requests("/slow.aac") >= 1; }},
  };
  size_t answered = 0;
  for (const auto& point : points) {
    SCOPED_TRACE(point.point);
    ASSERT_TRUE(vocamor.tap("play"));
    ASSERT_TRUE(waitUntil(point.reached));
    const size_t stopsBefore = linesWith(vocamor, "MSGID_STOP");
    // The hold lasts on the program's clock: the command returns 500 ms of program time after
    // the press, and by then the stop prompt has begun.
    ASSERT_EQ(vocamor.control.command("hold stop 500"), "OK");
    EXPECT_EQ(linesWith(vocamor, "MSGID_STOP"), stopsBefore + 1) << "not answered within the hold";
    ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
    ++answered;
    const std::string next = "элемент " + std::to_string(answered < 4 ? answered + 1 : 3) + " из 4";
    ASSERT_TRUE(vocamor.tap(answered < 4 ? "down" : "up"));
    ASSERT_TRUE(says(vocamor, next)) << "the list was left";
  }
  EXPECT_EQ(linesWith(vocamor, "MSGID_SOURCE_UNAVAIL_OR_BAD") + linesWith(vocamor, "MSGID_BASS_ERROR_NUMBER"), 0u)
      << "an open failed by itself";
  station.holdPlaylist(false);
  ASSERT_NO_FATAL_FAILURE(leaveAndSwitchOff(vocamor));
  EXPECT_EQ(e2e_steps::occurrences(vocamor.logText(), kHlsBroken), answered);
}

TEST(HlsStations, AFetchedMasterOfRelativeVariantsPlaysOneOnTheCardIsRefused)
{
  constexpr unsigned kMasterScale = 10;
  cVocamorProcess vocamor;
  vocamor.setTimeScale(kMasterScale);
  const std::string capture = vocamor.root.hostPath("/capture.wav");
  vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + capture);
  cFakeHlsServer station(kMasterScale);
  ASSERT_TRUE(station.start(cFakeHlsServer::eAdts));
  const std::string master = station.serveMaster();

  sCatalogue catalogue(vocamor);
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.insertCard());
  // A master saved to the card names its variants beside itself: no station is there.
  vocamor.root.writeFile("/External Card/Radio/a_copied.M3U8",
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nchunklist_w1.m3u8\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=128000\n../hi/chunklist_w2.m3u8\n");
  vocamor.root.writeFile("/External Card/Radio/b_master.M3U8", stationList({master}));
  ASSERT_NO_FATAL_FAILURE(importPlaylistAndOpen(vocamor, 1, "MSGID_HLS_RELATIVE_ON_CARD"));

  // The fetched master leads to its variant of the lower bandwidth, beside it on the server.
  ASSERT_TRUE(vocamor.tap("play"));
  EXPECT_TRUE(cCapturedTone(capture).heard(kHlsToneHz, 2.0))
      << "the station's tone did not reach the audio output";
  EXPECT_GE(station.requests("/master/index.m3u8"), 1u);
  EXPECT_GE(station.requests("/master/lo/index.m3u8"), 1u);
  EXPECT_EQ(station.requests("/master/hi/index.m3u8"), 0u);
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(leaveAndSwitchOff(vocamor));
}

}  // namespace
