/*
 * Checks how the text of a voice's .ini file becomes the list of database entries given to the
 * synthesiser, and which error code or log text results when it cannot. Most tests hand the text
 * to LoadVoiceIni through parse(), which copies the list into comparable values and frees it; the
 * last ones use loadVoiceIniFile or a whole SapvoxVoice. Files for memory entries have to exist
 * before parsing, because they are read while the list is built. Expected modes are plain numbers:
 * 12 for RAM, 28 for RAM_PROTECTED, 2 for FILE, 524 for FILEMAP and 540 for FILEMAP_PROTECTED.
 */
#include "sapvox/tests/sapvox_fixture.h"
#include "sapvox/voice/SapvoxVoice.h"
#include "sapvox/voice/voice_ini.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace sapvoxtest;

namespace {

// A flat copy of one entry that outlives the list, so that whole results can be compared with one
// EXPECT_EQ.
struct sEntry {
  std::string name;
  uint16_t mode;
  std::string database;  // the path for the file modes, the contents for the memory modes
  uint32_t size;

  bool operator==(const sEntry&) const = default;
};

// googletest uses this to print entries when a comparison fails.
std::ostream& operator<<(std::ostream& out, const sEntry& entry)
{
  return out << entry.name << " " << entry.mode << " '" << entry.database << "' " << entry.size;
}

class cSapvoxVoiceIniTest : public cSapvoxTest {
protected:
  // Parses `ini` with the folder prefix "\voices\"; the entries, or the error with none.
  std::vector<sEntry> parse(const std::string& ini, int& error)
  {
    // The explicit size lets NUL bytes inside the text reach the parser. The stream must be
    // seekable, since LoadVoiceIni reads it twice. The const_cast only satisfies fmemopen's
    // signature; the stream is opened for reading.
    std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(const_cast<char*>(ini.data()), ini.size(), "rb"), fclose);
    BABILE_DbEntry* entries = LoadVoiceIni(file.get(), "\\voices\\", BABILE_LOAD_RAM, error);
    std::vector<sEntry> found;
    // An empty name ends the list; a null list, as returned on error, skips the loop.
    for (BABILE_DbEntry* entry = entries; entry && entry->name[0]; ++entry) {
      // A four-character name has no terminator, hence strnlen. Memory contents can be read as a
      // string because the loader puts a NUL after them.
      found.push_back({std::string(entry->name, strnlen(entry->name, 4)), entry->descriptor->mode,
                       static_cast<const char*>(entry->descriptor->database), entry->descriptor->size});
    }
    freeDbEntries(entries);
    return found;
  }
};

TEST_F(cSapvoxVoiceIniTest, LinesWithoutModeLoadIntoMemory)
{
  m_root.writeFile("/voices/a.mbr", "alpha");
  m_root.writeFile("/voices/b.dic", "beta");
  // Starting from 1 shows that the parser itself set the 0 expected below.
  int error = 1;
  // Blanks and tabs both separate the fields, and either line end is accepted. The size stays 0
  // because it is filled in for the protected modes only.
  EXPECT_EQ(parse("MBR \"a.mbr\"\r\nDIC\t\"b.dic\"\n", error),
            (std::vector<sEntry>{{"MBR", 12, "alpha", 0}, {"DIC", 12, "beta", 0}}));
  EXPECT_EQ(error, 0);
  // A file saved with a UTF-8 signature names the same first entry.
  EXPECT_EQ(parse("\xEF\xBB\xBFMBR \"a.mbr\"\n", error), (std::vector<sEntry>{{"MBR", 12, "alpha", 0}}));
}

TEST_F(cSapvoxVoiceIniTest, ModeWordsAndForcedMemoryEntries)
{
  // Five bytes, so an expected size of 5 marks the entries whose size was measured.
  m_root.writeFile("/voices/f.bin", "12345");
  int error = 1;
  // Blanks around or before the brackets do not matter, and the unknown word TAPE falls back to
  // the default, RAM. BNF, IVX and PHM load into memory whatever their line says. LONGNAME is cut
  // to four characters, and its missing file is no error because a file mode stores just the path,
  // here with size 0.
  EXPECT_EQ(parse("SLV \"f.bin\" [FILE]\n"
                  "SLL \"f.bin\"[FILEMAP]\n"
                  "MBR \"f.bin\" [ FILEMAP_PROTECTED ]\n"
                  "DICT \"f.bin\" [RAM_PROTECTED]\n"
                  "EXT \"f.bin\" [RAM]\n"
                  "ODD \"f.bin\" [TAPE]\n"
                  "BNF \"f.bin\" [FILE]\n"
                  "IVX \"f.bin\" [FILEMAP]\n"
                  "PHM \"f.bin\" [FILE]\n"
                  "LONGNAME \"missing.bin\" [FILEMAP_PROTECTED]\n",
                  error),
            (std::vector<sEntry>{{"SLV", 2, "\\voices/f.bin", 0},
                                 {"SLL", 524, "\\voices/f.bin", 0},
                                 {"MBR", 540, "\\voices/f.bin", 5},
                                 {"DICT", 28, "12345", 5},
                                 {"EXT", 12, "12345", 0},
                                 {"ODD", 12, "12345", 0},
                                 {"BNF", 12, "12345", 0},
                                 {"IVX", 12, "12345", 0},
                                 {"PHM", 12, "12345", 0},
                                 {"LONG", 540, "\\voices/missing.bin", 0}}));
  EXPECT_EQ(error, 0);
}

TEST_F(cSapvoxVoiceIniTest, PathLinesSetTheFolderOfTheLinesAfterThem)
{
  int error = 1;
  // A PATH line needs some word before the quote, "=" or "is" alike, and loses one leading blank
  // of its value. A final separator becomes a slash, so "\data\voice\" and "two" give
  // "\data\voice/two"; without one the parts are simply joined, as in "\data\plainfour".
  EXPECT_EQ(parse("A \"one\" [FILE]\n"
                  "PATH = \" \\data\\voice\\\"\n"
                  "B \"two\" [FILE]\n"
                  "PATH = \"/data/slash/\"\n"
                  "C \"three\" [FILE]\n"
                  "PATH is \"\\data\\plain\"\n"
                  "D \"four\" [FILE]\n",
                  error),
            (std::vector<sEntry>{{"A", 2, "\\voices/one", 0},
                                 {"B", 2, "\\data\\voice/two", 0},
                                 {"C", 2, "/data/slash/three", 0},
                                 {"D", 2, "\\data\\plainfour", 0}}));
}

TEST_F(cSapvoxVoiceIniTest, OtherLinesAreIgnored)
{
  int error = 1;
  // 311 characters, over the limit of 256, so the line is skipped although its form is that of a
  // database line.
  const std::string longLine = "X \"" + std::string(300, 'x') + "\" [FILE]\n";
  // Each of these fails a different test: no quote after the first word, "=" inside the first
  // word, an empty file name, a missing closing quote, an empty line.
  EXPECT_EQ(parse("; a comment\n"
                  "Language = \"rur\"\n"
                  "Rate=\"22050\"\n"
                  "EMPTY \"\" [FILE]\n"
                  "UNCLOSED \"name [FILE]\n"
                  "\n" +
                      longLine + "A \"one\" [FILE]\n",
                  error),
            (std::vector<sEntry>{{"A", 2, "\\voices/one", 0}}));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(parse("; nothing\nKey = \"value\"\n", error).empty());
  EXPECT_EQ(error, kVoiceIniNothing);
}

TEST_F(cSapvoxVoiceIniTest, UnreadableMemoryEntryNamesItsLine)
{
  m_root.writeFile("/voices/a.mbr", "alpha");
  m_root.writeFile("/voices/empty.bin", "");
  int error = 0;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(parse("MBR \"a.mbr\"\n\nBNF \"missing.bnf\"\n", error).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\\voices/missing.bnf\n");
  EXPECT_EQ(error, kVoiceIniLineError - 3);
  // An empty file counts as unreadable for a memory mode.
  EXPECT_TRUE(parse("MBR \"empty.bin\" [RAM]\n", error).empty());
  EXPECT_EQ(error, kVoiceIniLineError - 1);
}

// Entries that name no readable regular file of a sane size, or carry NUL bytes that would make
// the synthesiser see another name or path than the line's, fail on their line.
TEST_F(cSapvoxVoiceIniTest, EntriesThatAreNoPlainFileOrHoldNulBytesFailOnTheirLine)
{
  using namespace std::string_literals;
  m_root.writeFile("/voices/a.mbr", "alpha");
  m_root.makeDir("/voices/folder");
  // Sparse: its size is all a reader would see before allocating it.
  ASSERT_EQ(truncate(m_root.writeFile("/voices/huge.bin", "x").c_str(), 65LL * 1024 * 1024), 0);
  const struct {
    std::string ini;
  } cases[] = {
      {"MBR \"a.mbr\"\nDIC \"folder\"\n"},
      {"MBR \"a.mbr\"\nDIC \".\" [RAM_PROTECTED]\n"},
      {"MBR \"a.mbr\"\nDIC \"folder\0/a.mbr\" [FILE]\n"s},
      {"MBR \"a.mbr\"\nDIC \"a.mbr\0x\" [RAM]\n"s},
      {"MBR \"a.mbr\"\nBNF\0X \"a.mbr\" [FILE]\n"s},
      {"MBR \"a.mbr\"\n\0 \"a.mbr\"\n"s},
      {"MBR \"a.mbr\"\nDIC \"huge.bin\"\n"},
  };
  for (const auto& entry : cases) {
    // Names the failing case in the output, with its NUL bytes made visible.
    SCOPED_TRACE(testing::PrintToString(entry.ini));
    int error = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(parse(entry.ini, error).empty());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, kVoiceIniLineError - 2);
  }
  // A large file named with a file mode is never read, so it stays usable.
  int error = 1;
  // The 64 MiB limit applies to files read into memory. Here the size is just measured: 65 * 1024
  // * 1024 bytes.
  EXPECT_EQ(parse("MBR \"huge.bin\" [FILEMAP_PROTECTED]\n", error),
            (std::vector<sEntry>{{"MBR", 540, "\\voices/huge.bin", 65u * 1024 * 1024}}));
}

TEST_F(cSapvoxVoiceIniTest, VoiceWithAnUnreadableEntryOnLine7HasNoInstance)
{
  m_root.writeFile(kIni,
                   "; Alyona\r\n"
                   "Language = \"rur\"\r\n"
                   "PATH = \"\\Internal Card\\Voices\\Sapvox\\voices\\test\\\"\r\n"
                   "MBR \"rur.mbr\"\r\n"
                   "\r\n"
                   "BNF \"rur.bnf\" [RAM]\r\n"
                   "DIC \"gone.dic\" [RAM]\r\n");
  testing::internal::CaptureStdout();
  SapvoxVoice voice(kIniW);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("INIT FILE ERROR line 7"), std::string::npos) << log;
  EXPECT_EQ(log.find("INITIALIZATION OK"), std::string::npos) << log;
  EXPECT_FALSE(voice.hasInstance());
}

TEST_F(cSapvoxVoiceIniTest, IniFileFailuresAreLogged)
{
  struct sCase {
    const wchar_t* path;
    const char* log;
  };
  m_root.writeFile("/Internal Card/empty.ini", "; no databases\n");
  // A path starting with a blank is refused before any file is opened. A file without database
  // lines is reported with the same words as a missing one.
  const sCase cases[] = {
      {L" \\Internal Card\\rur.ini", "SELECT A LANGUAGE DATABASE"},
      {L"\\Internal Card\\missing.ini", "INIT FILE \\Internal Card\\missing.ini NOT FOUND"},
      {L"\\Internal Card\\empty.ini", "INIT FILE \\Internal Card\\empty.ini NOT FOUND"},
  };
  for (const sCase& failure : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadVoiceIniFile(failure.path), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), failure.log);
  }
}

TEST_F(cSapvoxVoiceIniTest, DefaultFolderIsTheIniFilesOwn)
{
  // Letter case differs from the folder name used above; the .ini and the databases beside it are
  // looked up without regard to case. The folder part of this path is the starting prefix for the
  // entries.
  BABILE_DbEntry* entries = loadVoiceIniFile(L"\\INTERNAL CARD\\voices\\SAPVOX\\voices\\test\\rur.ini");
  ASSERT_NE(entries, nullptr);
  EXPECT_STREQ(static_cast<const char*>(entries[0].descriptor->database), "mbrola data");
  EXPECT_STREQ(static_cast<const char*>(entries[1].descriptor->database), "bnf data");
  EXPECT_EQ(entries[2].name[0], '\0');
  freeDbEntries(entries);
}

}  // namespace
