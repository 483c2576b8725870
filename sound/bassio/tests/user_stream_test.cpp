// Decoding streams over local files through the file-function table: whole files, byte
// windows, and the files that give no stream.
#include "sound/bassio/user_stream.h"

#include "platform/bass/tests/bass_test_support.h"

#include <gtest/gtest.h>

using namespace bass_test;

namespace {

// Adds nothing to cBassTest; the name only groups the tests.
class cUserStreamTest : public cBassTest {};

TEST_F(cUserStreamTest, AWholeFileDecodesAsTheLibraryDecodesIt)
{
  const std::string host = makeTone(fixture("tone.mp3"), 2, 22050, 1, "-b:a 32k");
  const HSTREAM direct = BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/tone.mp3", 0, 0, BASS_STREAM_DECODE);
  // The guard stands before the assertion because a failed ASSERT leaves the test at once, and the
  // stream must still be freed then.
  sFreeAtExit directGuard{direct};
  ASSERT_NE(direct, 0u);
  const HSTREAM user = UserStreamCreate(L"/Internal Card/fixtures/tone.mp3", 0, 0);
  sFreeAtExit userGuard{user};
  ASSERT_NE(user, 0u);
  // With offset and length 0 the stream must report the size of the whole file.
  EXPECT_EQ(BASS_StreamGetFilePosition(user, BASS_FILEPOS_END), readFile(host).size());
  EXPECT_EQ(decodeAll(user), decodeAll(direct));
}

TEST_F(cUserStreamTest, AByteWindowIsAllTheStreamSees)
{
  const std::string inner = makeWav(8000, 1, 4000);
  // The sound starts at byte 1000 and 500 foreign bytes follow it. The decoded data match only if
  // offset 0 of the stream means byte 1000 of the file and reading ends with the window.
  m_root.writeFile("/Internal Card/fixtures/padded.bin", std::string(1000, '\0') + inner + std::string(500, 'z'));
  const HSTREAM stream = UserStreamCreate(L"/Internal Card/fixtures/padded.bin", 1000, inner.size());
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(decodeAll(stream), wavData(inner));
}

TEST_F(cUserStreamTest, NoStreamForEmptyMissingOrTooShortSources)
{
  m_root.writeFile("/Internal Card/fixtures/empty.wav", "");
  m_root.writeFile("/Internal Card/fixtures/short.wav", makeWav(8000, 1, 100));
  // Each row fails for its own reason: an empty file, a name that does not exist, a folder, a
  // length beyond the size, or a window that does not fit.
  const struct {
    const wchar_t* path;
    uint64_t offset;
    uint64_t length;
  } rows[] = {
      {L"/Internal Card/fixtures/empty.wav", 0, 0},
      {L"/Internal Card/fixtures/missing.wav", 0, 0},
      {L"/Internal Card/fixtures", 0, 0},
      {L"/Internal Card/fixtures/short.wav", 0, 1000},
      {L"/Internal Card/fixtures/short.wav", 200, 100},
      {L"/Internal Card/fixtures/short.wav", 245, 0},
      {L"", 0, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(UserStreamCreate(row.path, row.offset, row.length), 0u) << row.offset << " " << row.length;
  }
}

}  // namespace
