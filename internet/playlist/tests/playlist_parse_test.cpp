/*
 * Follows a playlist file through the whole import: reading and converting the bytes, choosing a
 * reader by extension, filling the playlist, and reporting problems. The fixture's import runs
 * PlaylistParse on a freshly written file, while readContent stops after the conversion so that
 * encodings can be checked alone. Log lines reach the Heard object through the callback's user
 * pointer; spoken messages reach the same object through a global, which SetUp and TearDown set
 * and clear. The last tests call the depth check and the log formatter directly.
 */
#include "internet/playlist/PlaylistParse.h"

#include "app/text/cp1251_convert.h"
#include "app/utils/md5.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects the log lines (Windows-1251) and the spoken messages.
struct Heard {
  std::vector<std::string> log;
  std::vector<std::string> messages;
  // Static so that it can be passed as a plain callback; the object to write to comes back in
  // user.
  static void logLine(int, unsigned codePage, const char* text, void* user)
  {
    EXPECT_EQ(codePage, 0u);
    static_cast<Heard*>(user)->log.push_back(cp1251_to_utf8_str(text));
  }
  bool logged(const std::string& utf8) const
  {
    for (const std::string& line : log) {
      if (line.find(utf8) != std::string::npos) return true;
    }
    return false;
  }
};

// The message callback has no user pointer, so it finds its object here. It is valid only between
// SetUp and TearDown, and messageOf does not test it for null.
Heard* g_heard = nullptr;

void messageOf(const char* text, int kind, long value)
{
  EXPECT_EQ(kind, 1);
  // 77 is what the tests pass as the last argument of PlaylistParse; it has to come through
  // unchanged.
  EXPECT_EQ(value, 77);
  g_heard->messages.push_back(text);
}

class PlaylistParseTest : public testing::Test {
protected:
  void SetUp() override { g_heard = &m_heard; }
  void TearDown() override { g_heard = nullptr; }

  // Writes the file and imports it; the path is UTF-8 here and Windows-1251 for the reader.
  bool import(const std::string& devicePath, const std::string& bytes, M3uPlaylist& playlist)
  {
    m_root.writeFile(devicePath, bytes);
    // Any start value other than 0 would do: the checks after the call show that PlaylistParse
    // itself set both to 0.
    int first = -5;
    int second = -5;
    const bool result = PlaylistParse(nullptr, utf8_to_cp1251_str(devicePath).c_str(), m_content, playlist,
                                      m_error, Heard::logLine, &m_heard, 0, 0, &first, &second, messageOf, 77);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    return result;
  }

  // Clears m_error before the read, which import does not do, so an error seen after this call
  // stems from it.
  bool readContent(const std::string& devicePath, const std::string& bytes)
  {
    m_root.writeFile(devicePath, bytes);
    m_error.clear();
    return read_content(cp1251_to_wstring(utf8_to_cp1251_str(devicePath)), m_content, m_error, Heard::logLine,
                        &m_heard);
  }

  cTempDeviceRoot m_root;
  Heard m_heard;
  std::string m_content;
  std::string m_error;
};

// Two network locations around a local one, so the count tells which filter was used: 2 for
// network entries only, 3 for all of them. The #PLAYLIST title competes with the name made from
// the file.
const std::string kRadioList =
    "#EXTM3U\r\n"
    "#PLAYLIST:Список станций\r\n"
    "#EXTINF:-1,Radio One - Live\r\n"
    "http://radio.example/one\r\n"
    "#EXTINF:120,Local song\r\n"
    "music/song.mp3\r\n"
    "#EXTINF:-1,Secure\r\n"
    "HTTPS://radio.example/two\r\n";

}  // namespace

TEST_F(PlaylistParseTest, TheExtensionChoosesTheReaderAndM3uKeepsOnlyNetworkEntries)
{
  M3uPlaylist m3u;
  // The extension is matched in any letter case. For m3u the local "music/song.mp3" is dropped,
  // while the same text as m3u8 below keeps it.
  ASSERT_TRUE(import("/Internal Card/Плейлисты/radio.M3U", kRadioList, m3u));
  EXPECT_EQ(m3u.type, "m3u");
  ASSERT_EQ(m3u.entries.size(), 2u);
  EXPECT_EQ(m3u.entries[0].url, "http://radio.example/one");
  EXPECT_EQ(m3u.entries[1].url, "HTTPS://radio.example/two");
  // The file's spoken name is set before the "#PLAYLIST:" line is read, so it stays.
  EXPECT_NE(m3u.name, "Список станций");
  EXPECT_NE(m3u.name.find("radio"), std::string::npos);
  // The raw text is kept complete, with the dropped entry still in it, and guid is the MD5 of that
  // text.
  EXPECT_EQ(m3u.raw_content, kRadioList);
  EXPECT_EQ(m3u.guid, md5_hex(kRadioList));
  EXPECT_TRUE(m_heard.logged("Open file"));

  M3uPlaylist m3u8;
  ASSERT_TRUE(import("/Internal Card/Плейлисты/radio.m3u8", kRadioList, m3u8));
  ASSERT_EQ(m3u8.entries.size(), 3u);
  EXPECT_EQ(m3u8.entries[1].url, "music/song.mp3");
  EXPECT_EQ(m3u8.entries[1].local, 1);

  M3uPlaylist other;
  EXPECT_FALSE(import("/Internal Card/Плейлисты/radio.txt", kRadioList, other));
  // The dot belongs to the folder "Плейлисты.d", so the file has no extension and no reader is
  // chosen.
  EXPECT_FALSE(import("/Internal Card/Плейлисты.d/radio", kRadioList, other));
}

TEST_F(PlaylistParseTest, PlsAndOpmlFilesAreReadByTheirOwnReaders)
{
  const std::string pls = "[playlist]\r\nNumberOfEntries=2\r\nFile1=http://radio.example/pls-one\r\n"
                          "Title1=Первая\r\nLength1=-1\r\nFile2=http://radio.example/pls-two\r\n"
                          "Title2=Вторая\r\nLength2=300\r\nVersion=2\r\n";
  M3uPlaylist fromPls;
  ASSERT_TRUE(import("/External Card/Плейлисты/станции.PLS", pls, fromPls));
  EXPECT_EQ(fromPls.type, "pls");
  ASSERT_EQ(fromPls.entries.size(), 2u);
  EXPECT_EQ(fromPls.entries[0].url, "http://radio.example/pls-one");
  EXPECT_EQ(fromPls.entries[0].name, "Первая");
  EXPECT_EQ(fromPls.entries[0].type, "stream");
  EXPECT_EQ(fromPls.entries[1].type, "") << "a known length is no stream";
  EXPECT_NE(fromPls.name.find("станции"), std::string::npos) << "named after its file";
  EXPECT_EQ(fromPls.raw_content, pls);

  const std::string opml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head>"
                           "<title>Подкасты</title></head><body>"
                           "<outline type=\"rss\" text=\"Наука\" title=\"Наука\" xmlUrl=\"https://feeds.example/science\"/>"
                           "<outline text=\"Раздел\"><outline type=\"rss\" text=\"Вложенный\" "
                           "xmlUrl=\"https://feeds.example/nested\"/></outline>"
                           "</body></opml>\n";
  M3uPlaylist fromOpml;
  ASSERT_TRUE(import("/External Card/Плейлисты/feeds.opml", opml, fromOpml));
  EXPECT_EQ(fromOpml.type, "opml");
  EXPECT_EQ(fromOpml.name, "Подкасты") << "the document's title";
  EXPECT_EQ(fromOpml.raw_content, opml);
  std::vector<std::string> urls;
  for (const M3uRecord& entry : fromOpml.entries) urls.push_back(entry.url);
  // Searched by value, so the test does not depend on the order of the outlines.
  EXPECT_NE(std::find(urls.begin(), urls.end(), "https://feeds.example/science"), urls.end());
  EXPECT_EQ(std::find(urls.begin(), urls.end(), "https://feeds.example/nested"), urls.end())
      << "outlines inside a category are not read";

  M3uPlaylist broken;
  EXPECT_FALSE(import("/External Card/Плейлисты/broken.opml", "<rss><channel/></rss>", broken));
  // Messages add up over the whole test, so this also covers the two successful imports above.
  EXPECT_TRUE(m_heard.messages.empty()) << "a file that was read but holds no list is not a read error";
}

TEST_F(PlaylistParseTest, ABomIsRemovedBeforeTheM3uReaderSeesTheText)
{
  const std::string text = "\xEF\xBB\xBF" + kRadioList;
  // Given the same text directly, the parser refuses it, which proves that the import path is what
  // removes the mark.
  std::istringstream direct(text);
  M3uPlaylist refused;
  EXPECT_FALSE(M3uPlaylist::parse(refused, direct, 0, nullptr, eM3uAcceptAll));

  M3uPlaylist playlist;
  ASSERT_TRUE(import("/Internal Card/bom.m3u8", text, playlist));
  EXPECT_EQ(playlist.entries.size(), 3u);
  EXPECT_EQ(m_content, kRadioList);
  EXPECT_TRUE(m_heard.logged("Формат файла utf8 с BOM"));
}

TEST_F(PlaylistParseTest, AFailedReadIsLoggedAndSpoken)
{
  M3uPlaylist playlist;
  int first = -5;
  int second = -5;
  // Called directly because import would first create the file.
  EXPECT_FALSE(PlaylistParse(nullptr, "/Internal Card/missing.m3u", m_content, playlist, m_error, Heard::logLine,
                             &m_heard, 0, 0, &first, &second, messageOf, 77));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  // Position 0 makes this a test for the beginning; the system's error number follows and is not
  // fixed here.
  EXPECT_EQ(m_error.rfind("Ошибка открытия файла. WIN32 error ", 0), 0u) << m_error;
  ASSERT_EQ(m_heard.messages.size(), 1u);
  EXPECT_EQ(m_heard.messages[0], "Ошибка разбора содержимого плейлиста. " + m_error);
  EXPECT_TRUE(m_heard.logged("PlaylistParse: Ошибка открытия файла."));

  // The length is given because the text contains zero bytes, at which a plain C string would end.
  EXPECT_FALSE(import("/Internal Card/big.m3u", std::string("\xFE\xFF\0#\0E", 6), playlist));
  EXPECT_EQ(m_error, "Файлы в формате биг эндиан не поддерживаются");
  // One message from the missing file and one from this import.
  EXPECT_EQ(m_heard.messages.size(), 2u);
}

TEST_F(PlaylistParseTest, ReadContentConvertsTheEncodingsFoundOnCards)
{
  // Windows-1251 and CP866 texts long enough for the detector.
  const std::string russian = "Русское радио, новости и музыка. Слушайте нас каждый день на волне сто пять.\n";
  ASSERT_TRUE(readContent("/Internal Card/a.m3u", utf8_to_cp1251_str(russian + russian)));
  EXPECT_EQ(m_content, russian + russian);
  EXPECT_TRUE(m_heard.logged("Формат файла CP1251"));

  std::string cp866;
  for (const char c : utf8_to_cp1251_str(russian + russian)) {
    // Plain char may be signed, and a Cyrillic byte would then be negative and fail the
    // comparisons below. For example, 'А' goes from 0xC0 to 0x80 and 'я' from 0xFF to 0xEF. The
    // letter 'ё' lies outside both ranges, so the sample text must not contain it.
    const auto byte = static_cast<unsigned char>(c);
    // Windows-1251 А..п and р..я to CP866 (0x80..0xAF and 0xE0..0xEF); ASCII stays.
    if (byte >= 0xC0 && byte <= 0xEF) {
      cp866 += static_cast<char>(byte - 0x40);
    } else if (byte >= 0xF0) {
      cp866 += static_cast<char>(byte - 0x10);
    } else {
      cp866 += c;
    }
  }
  ASSERT_TRUE(readContent("/Internal Card/b.m3u", cp866));
  EXPECT_EQ(m_content, russian + russian);
  EXPECT_TRUE(m_heard.logged("Формат файла DOS866"));

  ASSERT_TRUE(readContent("/Internal Card/c.m3u", russian));
  EXPECT_EQ(m_content, russian);
  EXPECT_TRUE(m_heard.logged("Формат файла UTF8"));

  // Two bytes are too little: the read fails and leaves an error text.
  EXPECT_FALSE(readContent("/Internal Card/d.m3u", "#E"));
  EXPECT_FALSE(m_error.empty());
}

TEST_F(PlaylistParseTest, AUtf16LeTextConvertsOnlyWholeUnits)
{
  // After the mark come four little-endian units; the last, 16 04, is U+0416, the letter Ж. The
  // explicit lengths keep the zero bytes in the strings.
  const std::string units = std::string("\xFF\xFE", 2) + std::string("#\0E\0X\0\x16\x04", 8);
  ASSERT_TRUE(readContent("/Internal Card/even.m3u", units));
  EXPECT_EQ(m_content, "#EXЖ");
  EXPECT_TRUE(m_heard.logged("read_content: Формат файла юникод с BOM"));

  // An odd last byte is dropped rather than paired with whatever follows the data.
  ASSERT_TRUE(readContent("/Internal Card/odd.m3u", units + "A"));
  EXPECT_EQ(m_content, "#EXЖ");

  // The text ends at its first zero unit.
  ASSERT_TRUE(readContent("/Internal Card/zero.m3u", units + std::string("\0\0Z\0", 4)));
  EXPECT_EQ(m_content, "#EXЖ");
}

TEST_F(PlaylistParseTest, AFileOfOneMegabyteOrMoreIsReadAsItsFirstMegabyte)
{
  constexpr size_t kLimit = 1048576;
  std::string text = "#EXTM3U\n#EXTINF:-1,First\nhttp://radio.example/first\n";
  const std::string last = "#EXTINF:-1,Last\nhttp://radio.example/last\n";
  // The first three lines take 52 bytes, so 1048522 'x' plus '#' and newline fill the text to
  // exactly the limit.
  text += "#" + std::string(kLimit - text.size() - 2, 'x') + "\n";
  ASSERT_EQ(text.size(), kLimit);

  for (const std::string& bytes : {text, text + last}) {
    M3uPlaylist playlist;
    ASSERT_TRUE(import("/Internal Card/large.m3u", bytes, playlist));
    // The import succeeds and still leaves this text, so a filled m_error alone does not mean
    // failure. A file of exactly the limit already counts as too large.
    EXPECT_EQ(m_error, "Слишком большой файл");
    EXPECT_EQ(m_content.size(), kLimit);
    ASSERT_EQ(playlist.entries.size(), 1u);
    EXPECT_EQ(playlist.entries[0].name, "First");
  }

  M3uPlaylist below;
  // import leaves old error text in place, and the check for an empty one needs a clean start.
  m_error.clear();
  ASSERT_TRUE(import("/Internal Card/below.m3u", text.substr(0, kLimit - 1), below));
  EXPECT_EQ(m_error, "");
  EXPECT_EQ(below.entries.size(), 1u);
}

TEST_F(PlaylistParseTest, ANestingDepthOfTenIsRefused)
{
  // Depths 0 to 9 are allowed; 9 and 10 test both sides of the bound.
  for (const auto& [depth, accepted] : std::vector<std::pair<int, bool>>{{0, true}, {9, true}, {10, false}}) {
    M3uPlaylist playlist;
    // A new stream for each round, since parsing uses up the text.
    std::istringstream text(kRadioList);
    std::string error;
    EXPECT_EQ(PlaylistParseByExt(nullptr, playlist, ".m3U8", text, nullptr, depth, error), accepted) << depth;
  }
}

TEST(PlaylistLogPrintf, PassesOnlyTextsThatFit)
{
  std::vector<std::string> lines;
  // Captures nothing; the list to fill travels through user, as in Heard::logLine.
  const PlaylistLogCallback collect = [](int priority, unsigned codePage, const char* text, void* user) {
    EXPECT_EQ(priority, 3);
    EXPECT_EQ(codePage, 0u);
    static_cast<std::vector<std::string>*>(user)->push_back(text);
  };
  playlistLogPrintf(collect, &lines, 3, "%s=%d", "a", 1);
  playlistLogPrintf(collect, &lines, 3, "%s", "");
  playlistLogPrintf(collect, &lines, 3, "%s", std::string(2047, 'x').c_str());
  playlistLogPrintf(collect, &lines, 3, "%s", std::string(2048, 'y').c_str());
  playlistLogPrintf(nullptr, nullptr, 3, "%s", "nobody");
  // Of the five calls two arrive. The empty text is not passed on, 2048 characters are dropped
  // whole rather than cut to 2047, and a null callback is simply skipped.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a=1");
  EXPECT_EQ(lines[1].size(), 2047u);
}
