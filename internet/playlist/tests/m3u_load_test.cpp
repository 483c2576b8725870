/*
 * Checks how M3uPlaylist::load reads a playlist from disk: what it accepts, what it refuses, and
 * what it speaks or logs meanwhile. Each test writes files through the fixture's device root,
 * calls load and inspects the filled M3uPlaylist. A speech recorder runs alongside, because a
 * missing file must be spoken while an unsuitable one is refused in silence. The size test builds
 * texts around the one-mebibyte limit.
 */
#include "internet/playlist/M3uPlaylist.h"

#include "app/text/cp1251_convert.h"
#include "app/win32any/io_errors.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The same number is written out in the log texts expected below, so a change here needs those
// strings changed too.
constexpr size_t kLimit = 1048576;

class M3uLoadTest : public testing::Test {
protected:
  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
};

// An M3U text of exactly `size` bytes whose one entry comes last.
std::string playlistOfSize(size_t size)
{
  const std::string head = "#EXTM3U\n";
  const std::string tail = "#EXTINF:-1,Radio\nhttp://radio.example/a\n";
  std::string text = head;
  // Head is 8 bytes and tail 40, so 1048576 leaves 1048528 for the padding line, whose '#' and
  // newline take two. A size below 50 would make the unsigned arithmetic wrap.
  const size_t padding = size - head.size() - tail.size();
  text += "#" + std::string(padding - 2, 'x') + "\n";
  text += tail;
  return text;
}

}  // namespace

TEST_F(M3uLoadTest, ReadsACrlfBookListWithCyrillicNamesRelativeToItsFolder)
{
  m_root.writeFile("/Internal Card/Книги/Война и мир/list.m3u",
                   "#EXTM3U\r\n"
                   "#PLAYLIST:Война и мир\r\n"
                   "#EXTINF:754.2,Том 1 - Глава 1\r\n"
                   "Том 1/01.mp3\r\n"
                   "\r\n"
                   "#EXTINF:612,Том 1 - Глава 2\r\n"
                   "Том 1/02.mp3\r\n"
                   "#EXTINF:-1,Radio\r\n"
                   "http://radio.example/a\r\n");
  const std::string folder = utf8_to_cp1251_str("/Internal Card/Книги/Война и мир");
  const std::string path = folder + "/list.m3u";

  M3uPlaylist playlist;
  // The Radio entry is well formed but names a network location, so eM3uAcceptLocal keeps two of
  // the three.
  ASSERT_TRUE(M3uPlaylist::load(playlist, path.c_str(), 0, folder.c_str(), eM3uAcceptLocal, 0));
  EXPECT_EQ(playlist.type, "m3u");
  EXPECT_EQ(playlist.name, "Война и мир");
  ASSERT_EQ(playlist.entries.size(), 2u);
  EXPECT_EQ(playlist.entries[0].name, "Том 1 - Глава 1");
  EXPECT_FLOAT_EQ(playlist.entries[0].duration, 754.2f);
  // The folder has no trailing separator, so a backslash is put in between; the slash inside the
  // list's own line stays.
  EXPECT_EQ(playlist.entries[0].url, folder + "\\Том 1/01.mp3");
  EXPECT_EQ(playlist.entries[0].local, 1);
  EXPECT_EQ(playlist.entries[1].name, "Том 1 - Глава 2");
  EXPECT_EQ(playlist.entries[1].url, folder + "\\Том 1/02.mp3");
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(M3uLoadTest, AMissingFileIsSpokenAndRefused)
{
  M3uPlaylist playlist;
  EXPECT_FALSE(M3uPlaylist::load(playlist, "/Internal Card/RUNTIME/none.m3u", 0, nullptr, eM3uAcceptAll, 0));
  EXPECT_TRUE(m_speech.saw(std::string("say ") + io_message_id(eIoNoFile)));
  EXPECT_EQ(playlist.type, "");

  EXPECT_FALSE(M3uPlaylist::load(playlist, nullptr, 0, nullptr, eM3uAcceptAll, 0));
}

TEST_F(M3uLoadTest, RefusesAFileThatIsNoExtendedM3u)
{
  m_root.writeFile("/Internal Card/Books/bom.m3u", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,Radio\nhttp://radio.example/a\n");
  m_root.writeFile("/Internal Card/Books/empty.m3u", "");
  M3uPlaylist playlist;
  // The byte order mark stands before the tag, so the text does not begin with #EXTM3U, and load
  // does not strip the mark.
  EXPECT_FALSE(M3uPlaylist::load(playlist, "/Internal Card/Books/bom.m3u", 0, nullptr, eM3uAcceptAll, 0));
  EXPECT_FALSE(M3uPlaylist::load(playlist, "/Internal Card/Books/empty.m3u", 0, nullptr, eM3uAcceptAll, 0));
  EXPECT_TRUE(playlist.entries.empty());
  EXPECT_TRUE(m_speech.events().empty()) << "an empty file is no read failure";
}

// A list of a whole collection (a hundred thousand lines) is read as far as its first
// mebibyte goes: the entries whose lines end there, and a log line that says so.
TEST_F(M3uLoadTest, ReadsTheFirstMebibyteOfALongerList)
{
  m_root.writeFile("/Internal Card/Books/limit.m3u", playlistOfSize(kLimit));
  // The extra byte pushes just the newline of the last URL over the limit, and a line whose end is
  // cut off must not count.
  m_root.writeFile("/Internal Card/Books/over.m3u", playlistOfSize(kLimit + 1));
  std::string collection = "#EXTM3U\r\n";
  constexpr int kSongs = 50000;
  for (int i = 0; i < kSongs; ++i)
    collection += "#EXTINF:200,Song " + std::to_string(i) + "\r\nMusic/Album/song " + std::to_string(i) + ".mp3\r\n";
  // An entry takes 44 to 52 bytes, about 2.58 million in total, so the limit falls well inside the
  // list.
  ASSERT_GT(collection.size(), 2 * kLimit);
  m_root.writeFile("/Internal Card/Books/collection.m3u", collection);

  M3uPlaylist atLimit;
  ASSERT_TRUE(M3uPlaylist::load(atLimit, "/Internal Card/Books/limit.m3u", 0, nullptr, eM3uAcceptAll, 0));
  EXPECT_EQ(atLimit.entries.size(), 1u);

  cLogCapture log;
  M3uPlaylist over;
  EXPECT_TRUE(M3uPlaylist::load(over, "/Internal Card/Books/over.m3u", 0, nullptr, eM3uAcceptAll, 0));
  EXPECT_TRUE(over.entries.empty()) << "its one entry lies past the first mebibyte";
  EXPECT_TRUE(log.contains("M3uPlaylist::load: /Internal Card/Books/over.m3u: the playlist is larger than 1048576 bytes, "
                           "its first 0 entries are read"));

  M3uPlaylist head;
  ASSERT_TRUE(M3uPlaylist::load(head, "/Internal Card/Books/collection.m3u", 0, "/Internal Card/Books", eM3uAcceptAll, 0));
  // About 20,600 entries fit into the first mebibyte. The lower bound also keeps size() - 1 below
  // from wrapping.
  ASSERT_GT(head.entries.size(), 10000u);
  ASSERT_LT(head.entries.size(), static_cast<size_t>(kSongs));
  // In order from the first, and the last one whole: no entry is cut in two.
  for (size_t i : {size_t{0}, head.entries.size() - 1}) {
    // Song numbers start at 0, so an entry's number equals its index as long as none was skipped
    // or read twice.
    EXPECT_EQ(head.entries[i].name, "Song " + std::to_string(i));
    const std::string place = "Music/Album/song " + std::to_string(i) + ".mp3";
    const std::string& url = head.entries[i].url;
    // The size test comes first because the subtraction would wrap for a url shorter than the
    // expected ending.
    EXPECT_TRUE(url.size() > place.size() && url.compare(url.size() - place.size(), place.size(), place) == 0) << url;
    EXPECT_EQ(head.entries[i].duration, 200);
  }
  EXPECT_TRUE(log.contains("collection.m3u: the playlist is larger than 1048576 bytes, its first " +
                           std::to_string(head.entries.size()) + " entries are read"));
  EXPECT_TRUE(m_speech.events().empty());
}
