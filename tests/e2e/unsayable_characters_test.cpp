// The text-document mode on sentences that hold characters Windows-1251 has no byte for: a
// Russian book for learners whose words carry combining stress marks, a Greek word and a
// mathematical asterisk in a title. Each such sentence is heard with what can be said of it;
// only a sentence with nothing sayable left is read as unreadable.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unsayable_characters_test {
namespace {

using namespace e2e_steps;

const std::string kAcute = "\xCC\x81";  // U+0301, the combining acute accent

// A FictionBook as e-book editors save a reader for learners: UTF-8, the description with its
// document info and cover, stress marks as combining accents after the stressed vowel, and in
// one paragraph as the character references some converters write instead.
std::string stressedFb2()
{
  const std::string a = kAcute;
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
         "xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
         "<description>\n <title-info>\n  <genre>foreign_language</genre>\n"
         "  <author><first-name>Анна</first-name><last-name>Петрова</last-name></author>\n"
         "  <book-title>Читаем с ударениями</book-title>\n"
         "  <coverpage><image l:href=\"#cover.jpg\"/></coverpage>\n  <lang>ru</lang>\n </title-info>\n"
         " <document-info>\n  <author><nickname>editor</nickname></author>\n"
         "  <program-used>FictionBook Editor Release 2.6.7</program-used>\n"
         "  <date value=\"2021-03-14\">14.03.2021</date>\n"
         "  <id>7C2B9E51-3A44-4F0E-9C61-2D5A8E1B7F03</id>\n  <version>1.0</version>\n </document-info>\n"
         "</description>\n"
         "<body>\n<section>\n"
         "<title>\n<p>Уро" + a + "к \xE2\x88\x97 пе" + a + "рвый</p>\n</title>\n"
         "<p>Моло" + a + "ко стои" + a + "т на столе" + a + ".</p>\n"
         "<p>Ма&#769;ма мы&#769;ла ра&#769;му.</p>\n"
         "<p>Сло" + a + "во \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 зна" + a + "чит «сло" + a + "во».</p>\n"
         "<p>\xE2\x98\x83\xE2\x98\x83</p>\n"
         "<p>Коне" + a + "ц уро" + a + "ка.</p>\n"
         "</section>\n</body>\n"
         "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJ</binary>\n"
         "</FictionBook>\n";
}

class UnsayableCharacters : public cTextDocumentsTest {};

TEST_F(UnsayableCharacters, StressMarksGreekAndMathematicalSignsLeaveTheirSentencesSayable)
{
  writeFile("Ударения.fb2", stressedFb2());
  expectReadFromItsStart({
      "Урок звездочка первый",
      "Молоко стоит на столе.",
      "Мама мыла раму.",
      "Слово ламбда омикрон гамма омикрон сигма значит «слово».",
      "Нечитаемые символы в строке",
      "Конец урока.",
  });
}

}  // namespace
}  // namespace unsayable_characters_test
