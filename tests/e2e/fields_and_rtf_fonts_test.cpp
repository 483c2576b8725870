// The text-document mode on two documents as Word writes them: a Word 97 document whose news
// sentence names its source through a HYPERLINK field, and a Russian RTF saved on a Western
// system, which declares code page 1252 for the document and marks its Cyrillic font with the
// Cyrillic charset. The link's shown words and the Russian sentences are heard.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/cCompoundFileMaker.h"
#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fields_and_rtf_fonts_test {
namespace {

using namespace e2e_steps;

// The Windows-1251 bytes of a Russian text as RTF escapes, as Word writes them.
std::string rtfEscapes(const std::string& utf8)
{
  std::string rtf;
  for (const char c : iconvRecode("UTF-8", "CP1251", utf8)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      rtf += c;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\'%02x", byte);
    rtf += escape;
  }
  return rtf;
}

class FieldsAndRtfFonts : public cTextDocumentsTest {};

TEST_F(FieldsAndRtfFonts, AWordDocumentReadsTheWordsItsHyperlinkShows)
{
  // Word keeps a link as a field: its instruction names the address, its result is the text
  // the page shows. The page number in the footer line is a field too.
  const std::u16string text =
      utf16Of("Курс рубля вырос, сообщает \"") +
      cCompoundFileMaker::field(u" HYPERLINK \"http://www.interfax.ru/\" \\t \"_blank\" ", utf16Of("Интерфакс")) +
      utf16Of("\". Подробности на странице ") + cCompoundFileMaker::field(u" PAGE ", u"2") + utf16Of(".\r");
  cCompoundFileMaker maker(3);
  maker.addWordDocument({{text, false}}, {.table1 = true});
  writeFile("Новости.doc", maker.build());
  expectReadFromItsStart({"Курс рубля вырос, сообщает \"Интерфакс\".", "Подробности на странице 2."});
}

TEST_F(FieldsAndRtfFonts, ARussianRtfFromAWesternWordIsReadInRussian)
{
  // Word on a Western system: code page 1252 for the document, the Cyrillic font marked with
  // charset 204, every Cyrillic letter a byte escape of Windows-1251.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\\deflangfe1033{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2"
      "{\\*\\panose 02020603050405020304}Times New Roman;}{\\f1\\fswiss\\fcharset204\\fprq2{\\*\\panose "
      "020b0604020202020204}Arial;}}\r\n"
      "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\f0\\fs24\\lang1033 \\snext0 "
      "Normal;}}\r\n"
      "{\\info{\\title Letter}{\\author Office}{\\operator Office}}{\\*\\generator Microsoft Word 11.0.5604;}\r\n"
      "\\pard\\plain \\ql \\li0\\ri0\\widctlpar\\f0\\fs24\\lang1033 {\\f1\\lang1049 " +
      rtfEscapes("Уважаемый клиент!") + "\\par }{\\f1\\lang1049 " +
      rtfEscapes("Ваш заказ отправлен сегодня.") + "}{ Tracking: AB123.}{\\f1\\lang1049 " +
      rtfEscapes(" Спасибо за покупку.") + "\\par }}\r\n";
  writeFile("Письмо.rtf", rtf);
  expectReadFromItsStart(
      {"Уважаемый клиент!", "Ваш заказ отправлен сегодня.", "Tracking: AB123.", "Спасибо за покупку."});
}

}  // namespace
}  // namespace fields_and_rtf_fonts_test
