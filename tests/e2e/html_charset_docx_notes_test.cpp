// The text-document mode on a web page saved in ISO-8859-5 without a charset, as old Russian
// sites and mail programs left them, and on a DOCX with footnotes as pandoc writes it: the
// page is heard in Russian, the footnotes after the body.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/pandoc_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace html_charset_docx_notes_test {
namespace {

using namespace e2e_steps;

class UndeclaredPagesAndNotes : public cTextDocumentsTest {};

TEST_F(UndeclaredPagesAndNotes, AnIso88595PageWithoutACharsetIsHeardInRussian)
{
  // A head with a style sheet, longer than the first bytes a text file is judged by.
  std::string style;
  for (int i = 0; i < 40; ++i) style += "p.c" + std::to_string(i) + " { margin: 0 0 1em 0; font-family: serif; }\n";
  const std::string page = "<html><head><title>Письмо</title><style>" + style +
                           "</style></head><body><h1>Дорогой друг!</h1>"
                           "<p>Пишу тебе из деревни, где всё спокойно.</p><p>Жду ответа к весне.</p></body></html>";
  writeFile("Письмо.html", iconvRecode("UTF-8", "ISO-8859-5", page));
  expectReadFromItsStart({"Дорогой друг!", "Пишу тебе из деревни, где всё спокойно.", "Жду ответа к весне."});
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
  expectReadFromItsStart({"Первый абзац со ссылкой.", "Его конец.", "Второй абзац.", "Текст первой сноски.",
               "Текст второй сноски."});
}

}  // namespace
}  // namespace html_charset_docx_notes_test
