// Imported playlists in the running program: an M3U8 file on the card with a live HLS station is
// imported through the imported-playlists list, opened, and its station plays until Stop.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakeHlsServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace internet_steps;

constexpr unsigned kPlaylistsScale = 10;
// The fake station's tone.
constexpr int kPlaylistsToneHz = 440;

TEST(ImportedPlaylists, AnImportedM3u8WithAnHlsStationPlaysUntilStop)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(kPlaylistsScale);
  const std::string capture = vocamor.root.hostPath("/capture.wav");
  vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + capture);
  cFakeHlsServer station(kPlaylistsScale);
  ASSERT_TRUE(station.start(cFakeHlsServer::eTs));

  sCatalogue catalogue(vocamor);
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.insertCard());
  vocamor.root.writeFile("/External Card/Radio/live.M3U8",
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\n" + station.playlistUrl() + "\n");
  // The catalogue offers nothing: the imported playlists are the only entry. The import offers
  // the file; Play confirms it, and it joins the list at once.
  ASSERT_NO_FATAL_FAILURE(importPlaylistAndOpen(vocamor, 1));

  // The station plays from the live playlist until Stop.
  ASSERT_TRUE(vocamor.tap("play"));
  EXPECT_TRUE(cCapturedTone(capture).heard(kPlaylistsToneHz, 2.0))
      << "the station's tone did not reach the audio output";
  EXPECT_GT(station.playlistRequests(), 0u);
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));

  // The playlist is stored: it is there after leaving the list and opening it again.
  ASSERT_TRUE(vocamor.tap("left"));
  EXPECT_TRUE(says(vocamor, "элемент 2 из 2"));
  EXPECT_TRUE(keyThenSays(vocamor, "left", "Импортированные плей листы элемент 1 из 1"));
  EXPECT_TRUE(keyThenSays(vocamor, "right", "Импортировать новый плэй лист с эс ди карты элемент 1 из 2"));
  const std::optional<std::string> stored = vocamor.query("SELECT original_file FROM [m3u_lists];");
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(stored->find("live.M3U8"), std::string::npos) << *stored;
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));
}

}  // namespace
