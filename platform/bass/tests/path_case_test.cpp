// Clips are named in books and playlists as their authors typed them; the device finds files
// without regard to case, so a stream opens whatever case the name on the card has.
#include "platform/bass/bass.h"
#include "platform/bass/tests/bass_test_support.h"

#include <cwchar>
#include <string>

using namespace bass_test;

namespace {

class cBassPathCaseTest : public cBassTest {};

TEST_F(cBassPathCaseTest, ClipsOpenWhateverTheCaseOfTheirNames) {
  // "/External Card/Книга/глава.mp3" on disk, in UTF-8.
  m_root.makeDir("/External Card/Book");
  m_root.makeDir("/External Card/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0");
  const std::string wav = makeWav(22050, 1, 2205);
  m_root.writeFile("/External Card/Book/a.mp3", wav);
  m_root.writeFile("/External Card/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0/"
                   "\xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0.mp3",
                   wav);

  const char* const narrow[] = {
      "/External Card/Book/A.MP3",
      "\\EXTERNAL CARD\\book\\a.Mp3",
      "/External Card/\xCA\xED\xE8\xE3\xE0/\xC3\xCB\xC0\xC2\xC0.MP3",  // Windows-1251
  };
  for (const char* device : narrow) {
    HSTREAM stream = BASS_StreamCreateFile(FALSE, device, 0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u) << device << ": error " << BASS_ErrorGetCode();
    EXPECT_EQ(decodeAll(stream), wavData(wav)) << device;
    EXPECT_TRUE(BASS_StreamFree(stream));
  }

  const wchar_t* wide = L"/External Card/\u041a\u041d\u0418\u0413\u0410/\u0413\u043b\u0430\u0432\u0430.MP3";
  HSTREAM stream = BASS_StreamCreateFile(FALSE, wide, 0, 0, BASS_STREAM_DECODE | BASS_UNICODE);
  ASSERT_NE(stream, 0u) << "error " << BASS_ErrorGetCode();
  EXPECT_EQ(decodeAll(stream), wavData(wav));
  EXPECT_TRUE(BASS_StreamFree(stream));
}

TEST_F(cBassPathCaseTest, MissingOrEscapingNamesStillFail) {
  m_root.writeFile("/External Card/Book/a.mp3", makeWav(22050, 1, 2205));
  const char* const refused[] = {
      "/External Card/Book/b.mp3",
      "/External Card/Other/A.MP3",
      "/External Card/../../Book/a.mp3",
  };
  for (const char* device : refused) {
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, device, 0, 0, BASS_STREAM_DECODE), 0u) << device;
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN) << device;
  }
}

}  // namespace
