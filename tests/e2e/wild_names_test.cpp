// A document whose name an old computer wrote in Windows-1251, not UTF-8: "Привет мир.txt" as
// raw bytes on the card. Its name is no UTF-8, yet it keeps its full stop and extension, so the
// text mode finds it, opens it by the name it listed and reads it aloud.
#include "tests/e2e/cVocamorProcess.h"
#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The text of a "text ..." transcript line without its outer blanks; none for other lines.
std::optional<std::string> spokenTextOf(const std::string& line)
{
  if (line.rfind("text ", 0) != 0) return std::nullopt;
  const size_t first = line.find_first_not_of(' ', 5);
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

}  // namespace

TEST(Cp1251Names, AWindows1251NamedDocumentOpensAndReads)
{
  cVocamorProcess vocamor;
  const std::string name = iconvRecode("UTF-8", "CP1251", "Привет мир.txt");
  ASSERT_EQ(name, "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0.txt");
  const std::string first = "Привет, мир.";
  const std::string second = "Это письмо написано в старой кодировке.";
  vocamor.root.writeFile("/External Card/" + name, iconvRecode("UTF-8", "CP1251", first + "\r\n\r\n" + second + "\r\n"));

  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 3}}, "MSGID_MODE_SYNTH"));
  ASSERT_TRUE(vocamor.insertCard());
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  EXPECT_EQ(spokenTextOf(vocamor.nextSpokenText()), first);
  EXPECT_EQ(spokenTextOf(vocamor.nextSpokenText()), second);
}
