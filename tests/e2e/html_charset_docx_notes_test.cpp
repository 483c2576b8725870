// The text-document mode on a web page saved in ISO-8859-5 without a charset, as old Russian
// sites and mail programs left them, and on a DOCX with footnotes as pandoc writes it: the
// page is heard in Russian, the footnotes after the body.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/pandoc_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace html_charset_docx_notes_test {
namespace {

using namespace e2e_steps;

const std::string kFolder = "/External Card/Документы";

// The text of a "text ..." transcript line without its outer blanks; none for other lines.
std::optional<std::string> spokenText(const std::string& line)
{
  if (line.rfind("text ", 0) != 0) return std::nullopt;
  const size_t first = line.find_first_not_of(' ', 5);
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

class UndeclaredPagesAndNotes : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_vocamor.setTimeScale(4);
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 3}, {"doc_pass_by", 7}}, "MSGID_MODE_SYNTH"));
    ASSERT_TRUE(m_vocamor.insertCard());
    fs::create_directories(m_vocamor.root.hostPath(kFolder));
  }

  std::string hostPath(const std::string& name) { return m_vocamor.root.hostPath(kFolder + "/" + name); }

  // Play converts the only document, which succeeds; then its first sentences are heard.
  void expectHeard(const std::vector<std::string>& sentences)
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", kLong), "");
    for (const std::string& expected : sentences) EXPECT_EQ(spokenText(m_vocamor.nextSpokenText()), expected);
  }

  cVocamorProcess m_vocamor;
};

TEST_F(UndeclaredPagesAndNotes, AnIso88595PageWithoutACharsetIsHeardInRussian)
{
  // A head with a style sheet, longer than the first bytes a text file is judged by.
  std::string style;
  for (int i = 0; i < 40; ++i) style += "p.c" + std::to_string(i) + " { margin: 0 0 1em 0; font-family: serif; }\n";
  const std::string page = "<html><head><title>Письмо</title><style>" + style +
                           "</style></head><body><h1>Дорогой друг!</h1>"
                           "<p>Пишу тебе из деревни, где всё спокойно.</p><p>Жду ответа к весне.</p></body></html>";
  std::ofstream(hostPath("Письмо.html"), std::ios::binary) << iconvRecode("UTF-8", "ISO-8859-5", page);
  expectHeard({"Дорогой друг!", "Пишу тебе из деревни, где всё спокойно.", "Жду ответа к весне."});
}

TEST_F(UndeclaredPagesAndNotes, TheFootnotesOfADocxAreHeardAfterItsBody)
{
  std::string error;
  ASSERT_TRUE(pandoc_write("Первый абзац со ссылкой.[^1] Его конец.\n\n"
                           "Второй абзац.[^2]\n\n"
                           "[^1]: Текст первой сноски.\n"
                           "[^2]: Текст второй сноски.\n",
                           "docx", hostPath("Сноски.docx"), "", &error))
      << error;
  expectHeard({"Первый абзац со ссылкой.", "Его конец.", "Второй абзац.", "Текст первой сноски.",
               "Текст второй сноски."});
}

}  // namespace
}  // namespace html_charset_docx_notes_test
