// How a folder reader speaks file names, and the progress method it takes from the settings.
#include "books/folder/tests/folder_reader_fixture.h"

#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"

#include <memory>

using namespace folder_test;
using spoken_test::Ids;

namespace {

// The transcript must hold two lines, the FILE message and then one text with the whole name.
// Brackets, digit, dot and extension are checked as words inside that text.
TEST_F(cFolderTest, AFileNameIsSaidWithItsSignsAndDigitsAsWordsAndItsExtensionSpelled)
{
  m_root.writeFile("/External Card/Book (1).MP3", "x");
  cTestFolderReader reader;
  open(reader, "Book (1).MP3");
  EXPECT_EQ(reader.sayCurrentFileName(), 1);
  const std::vector<std::string> lines = newLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("MSGID_FILE ", 0), 0u) << lines[0];
  ASSERT_EQ(lines[1].rfind("text ", 0), 0u) << lines[1];
  size_t at = 0;
  // Book, "открывающая скобка", "один", "закрывающая скобка", " точка ", "эм пи три"
  for (const char* word1251 : {"Book", "\xee\xf2\xea\xf0\xfb\xe2\xe0\xfe\xf9\xe0\xff \xf1\xea\xee\xe1\xea\xe0",
                                "\xee\xe4\xe8\xed",
                                "\xe7\xe0\xea\xf0\xfb\xe2\xe0\xfe\xf9\xe0\xff \xf1\xea\xee\xe1\xea\xe0",
                                " \xf2\xee\xf7\xea\xe0 ", "\xfd\xec \xef\xe8 \xf2\xf0\xe8"}) {
    // The literals are CP1251 bytes and the transcript is UTF-8, so each word is converted before
    // the search. Searching on from the end of the previous match checks the order as well as the
    // presence.
    const std::string word = cp1251_to_utf8_str(word1251);
    const size_t found = lines[1].find(word, at);
    ASSERT_NE(found, std::string::npos) << "'" << word << "' in order in: " << lines[1];
    at = found + word.size();
  }
}

// Values outside 0 to 2 go to the opposite end and are not taken modulo 3: 7 and 3 both become 0,
// and -1 becomes 2.
TEST_F(cFolderTest, TheProgressMethodIsTheStoredOneBroughtIntoRange)
{
  const struct {
    int stored;
    int method;
  } cases[] = {{7, 0}, {3, 0}, {-1, 2}, {0, 0}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    // The setting must be stored before the reader is constructed, because the method is checked
    // with no further call that could load it.
    cSettingsRuntime::getInstance(true)->setInt("long_oper_method", c.stored, true);
    cTestFolderReader reader;
    EXPECT_EQ(reader.progressMethod(), c.method) << c.stored;
    const std::unique_ptr<cBookBase> copy(reader.clone(false));
    EXPECT_EQ(static_cast<cTestFolderReader&>(*copy).progressMethod(), c.method) << "a copy takes the method";
  }
}

}  // namespace
