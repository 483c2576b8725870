// Every failure text of a DAISY 3 conversion, each from a book broken in one place; the texts of
// the package and its SMIL files name the package, those of the NCX name the NCX.
#include "app/utils/filename_speech.h"
#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

namespace daisy3_errors_test {

using namespace daisy_books;

namespace {

// Joins go into UTF-8 expected texts, so the spoken form of the path is converted to UTF-8 here
// before it is concatenated.
std::string speakable(const std::string& path) { return utf8Of(filename_to_speech(path.c_str()).c_str()); }

// Both suffixes start with a space because they are appended straight after a finished message.
// Which of the two a row uses tells whether the failure is blamed on the package or on the NCX.
const std::string kAboutPackage = " Файл " + speakable(kOpfPath);
const std::string kAboutNcx = " Файл " + speakable("book.ncx");

// One broken book and the failure it must give. The default source and destination let most rows
// end after `tail`; only a row about a missing package or an impossible destination has to name
// its own.
struct Case {
  const char* name;
  // Runs on a complete, valid book that is already written, so it has only to overwrite or remove
  // the one piece under test.
  std::function<void(const cBookRoot&)> breakBook;
  std::string text;  // the whole text, or its beginning when `tail` is set
  std::string tail;  // the end of the text after the library's own message
  std::string source = kOpfPath;
  std::string destination = kNavFile;
};

std::string ncxWith(const std::string& navPoints, const std::string& pageTargets = "")
{
  return ncx(navPoints, pageTargets);
}

// Replaces the NCX that writeDaisy3Book wrote, under the same name, so the manifest entry still
// leads to it.
void putNcx(const cBookRoot& root, const std::string& content) { root.put("book.ncx", content); }

}  // namespace

// Each row writes a valid book, breaks it, converts it and checks the result, the error text and
// the host calls. A row should break one thing only, otherwise an earlier check may answer with
// its own text.
TEST(Daisy3Errors, EveryFailureHasItsText)
{
  // The `[&]` lambdas below hold p1 and point by reference, so both must stay alive until the loop
  // has run the last row.
  const std::string p1 = "s1.smil#p1";
  // A valid navigation point with playOrder 1. The page target rows put it in front, so that the
  // navigation map passes and the failure comes from the page list.
  const std::string point = navPoint("n1", "chapter", "1", "One", p1);
  const Case cases[] = {
      {"package cannot be opened", [](const cBookRoot&) {},
       "Ошибка открытия файла о пэ эф /External Card/book/missing.opf Файл " + speakable("/External Card/book/missing.opf"),
       "", "/External Card/book/missing.opf"},
      {"package without root element", [](const cBookRoot& r) { r.put("book.opf", "  \n"); },
       "Ошибка структуры файла " + speakable(kOpfPath) + kAboutPackage, ""},
      {"package whose metadata cannot be queried",
       [](const cBookRoot& r) {
         // The dc prefix is used without a declaration, so the query for the title fails. The
         // library's own message stands between the text and the package's name, which is why this
         // row sets a tail.
         r.put("book.opf", opfPackage(manifestOf(2), spineOf(2), "<dc-metadata>\n<dc:Title>T</dc:Title>\n</dc-metadata>\n"));
       },
       "Исключение 4 в функции парсе о пэ эф три. ", kAboutPackage},
      {"SMIL cannot be opened", [](const cBookRoot& r) { r.remove("/External Card/book/s2.smil"); },
       "Ошибка открытия файла " + speakable("/External Card/book/s2.smil") + kAboutPackage, ""},
      {"spine item missing from the manifest",
       [](const cBookRoot& r) { r.put("book.opf", opfPackage(manifestOf(2), {"s1", "nothing"})); },
       "Ошибка открытия файла " + speakable(kBook) + kAboutPackage, ""},
      {"SMIL of another kind", [](const cBookRoot& r) { r.put("s1.smil", dtbSmil("", "-//W3C//DTD SMIL 2.0//EN")); },
       "Неподдерживаемый формат файла смил " + speakable("/External Card/book/s1.smil") + kAboutPackage, ""},
      {"NCX cannot be opened", [](const cBookRoot& r) { r.remove("/External Card/book/book.ncx"); },
       "Не могу открыть файл" + kAboutNcx, ""},
      {"NCX named outside the book",
       [](const cBookRoot& r) { r.put("book.opf", opfPackage(manifestOf(2, "../book.ncx"), spineOf(2))); },
       "Не могу открыть файл Файл " + speakable("../book.ncx"), ""},
      {"every clip's audio outside the book",
       [](const cBookRoot& r) {
         // Two ways out of the book: "../a.mp3" leaves it directly, while "b/../../b.mp3" goes one
         // folder down and then two up, ending one above the book. The expected text names only
         // the first of them.
         r.put("s1.smil", dtbSmil(dtbPar("p1", {"../a.mp3", "0s", "1s"})));
         r.put("s2.smil", dtbSmil(dtbPar("p1", {"b/../../b.mp3", "0s", "1s"})));
       },
       "Отклонён файл вне папки книги " + speakable("../a.mp3"), ""},
      {"no NCX in the manifest",
       [](const cBookRoot& r) {
         // manifestOf places the NCX second, so erasing index 1 leaves a package without it. There
         // is then no name to speak, and the expected text ends right after the word for "file"
         // and its space.
         std::vector<ManifestItem> items = manifestOf(2);
         items.erase(items.begin() + 1);
         r.put("book.opf", opfPackage(items, spineOf(2)));
       },
       "Не могу открыть файл Файл ", ""},
      {"NCX without root element", [](const cBookRoot& r) { putNcx(r, ""); }, "Ошибка разбора файла" + kAboutNcx, ""},
      {"navigation point whose playOrder is no number",
       [&](const cBookRoot& r) { putNcx(r, ncxWith(navPoint("n1", "chapter", "x", "One", p1))); },
       "Ошибка 2 структуры файла. Не могу получить значение плей ордэр для элемента нав мап" + kAboutNcx, ""},
      {"navigation point without content",
       [&](const cBookRoot& r) {
         // The playOrder is valid here, so reading gets past error 2 and stops at the missing
         // content, error 3.
         putNcx(r, ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text></navLabel></navPoint>\n"));
       },
       "Ошибка 3 структуры файла. Не могу получить значение плей эс эр си элемента нав мап" + kAboutNcx, ""},
      {"navigation point with two contents",
       [&](const cBookRoot& r) {
         // Two content elements give the same text as none: a navigation point must have exactly
         // one.
         putNcx(r, ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text></navLabel>"
                           "<content src=\"s1.smil#p1\"/><content src=\"s1.smil#p2\"/></navPoint>\n"));
       },
       "Ошибка 3 структуры файла. Не могу получить значение плей эс эр си элемента нав мап" + kAboutNcx, ""},
      {"page target whose playOrder is empty",
       [&](const cBookRoot& r) { putNcx(r, ncxWith(point, pageTarget("", "1", p1))); },
       "Ошибка 5 структуры файла. Не могу получить значение плей ордер элемента пейдж таргет" + kAboutNcx, ""},
      {"page target with two texts",
       [&](const cBookRoot& r) {
         // The second text is inside the same navLabel. The failure shares number 5 with the empty
         // playOrder above but has its own wording, so the whole text has to be compared, not just
         // the number.
         putNcx(r, ncxWith(point, "<pageTarget class=\"pagenum\" type=\"normal\" playOrder=\"2\"><navLabel><text>1</text>"
                                  "<text>2</text></navLabel><content src=\"s1.smil#p1\"/></pageTarget>\n"));
       },
       "Ошибка 5 структуры файла. Лишний текст элемента нав лейбл для пейдж таргет" + kAboutNcx, ""},
      {"page target without text", [&](const cBookRoot& r) { putNcx(r, ncxWith(point, pageTarget("2", "", p1))); },
       "Ошибка 6 структуры файла. Не могу получить текст элемента пейдж таргет" + kAboutNcx, ""},
      {"normal page without number", [&](const cBookRoot& r) { putNcx(r, ncxWith(point, pageTarget("2", "iv", p1))); },
       "Ошибка 7 структуры файла. Не могу получить текст номера элемента пейдж таргет" + kAboutNcx, ""},
      {"page target without source",
       [&](const cBookRoot& r) { putNcx(r, ncxWith(point, pageTarget("2", "1", ""))); },
       "Ошибка 8 структуры файла. Не могу получить текст эс эр си" + kAboutNcx, ""},
      {"malformed NCX", [&](const cBookRoot& r) { putNcx(r, ncxWith(point).substr(0, 500)); },
       "Исключение в функции конверт дейзи ту бин. line ", ""},
      {"malformed package", [&](const cBookRoot& r) { r.put("book.opf", opfPackage(manifestOf(2), spineOf(2)) + "<x>"); },
       "Исключение в функции конверт дейзи ту бин. line ", ""},
      {"navigation file cannot be created", [](const cBookRoot&) {},
       "Ошибка создания файла " + speakable("/External Card/book/none/ncc.b2"), "", kOpfPath,
       "/External Card/book/none/ncc.b2"},
  };
  // Every row gets a new root, so the damage of one row can't reach the next.
  for (const Case& c : cases) {
    // The checks are EXPECTs and don't stop the loop; the trace tells which row a failure belongs
    // to.
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    // The whole book must be written before it is broken. The other way round, writing would put
    // the damaged file back in order.
    writeDaisy3Book(root);
    c.breakBook(root);
    // The recorder has to exist before the conversion starts, or the start call would be missed.
    const cHostRecorder host;
    const Conversion conversion = convert(c.source, c.destination);
    EXPECT_EQ(conversion.result, 0);
    // A text is compared whole unless a library message is part of it. That is so when a tail is
    // set, or when the text holds "line ", as in the two malformed rows, where the parser's
    // position follows and isn't fixed here.
    if (c.tail.empty() && c.text.find("line ") == std::string::npos) {
      EXPECT_EQ(conversion.error, c.text);
    } else {
      EXPECT_EQ(conversion.error.substr(0, c.text.size()), c.text) << conversion.error;
      // Strictly greater: something from the library must stand between the beginning and the
      // tail. With an empty tail it must follow the beginning, so a bare "... line " would fail.
      EXPECT_GT(conversion.error.size(), c.text.size() + c.tail.size()) << conversion.error;
      // With an empty tail this takes the substring at the very end and compares "" with "", so
      // the malformed rows pass it without effect.
      EXPECT_EQ(conversion.error.substr(conversion.error.size() - c.tail.size()), c.tail) << conversion.error;
    }
    // A failed conversion still starts the host once and stops it once, in that order, even when
    // the package could not be opened at all.
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(host.stopAfterStart);
  }
}

// Pairs each of two SMIL failures with each of four NCX failures, eight books in all, and expects
// the text of the SMIL failure every time.
TEST(Daisy3Errors, ABookBrokenInItsSmilAndItsNcxGivesTheSmilsFailure)
{
  // The package's SMIL files are checked before its NCX, whichever is read first.
  const std::string point = navPoint("n1", "chapter", "1", "One", "s1.smil#p1");
  // The NCX is missing, empty, given a playOrder that is no number, or cut off after 500
  // characters. Each of these has its own text in the test above when the SMIL files are good.
  const std::function<void(const cBookRoot&)> breakNcx[] = {
      [](const cBookRoot& r) { r.remove("/External Card/book/book.ncx"); },
      [](const cBookRoot& r) { putNcx(r, ""); },
      [&](const cBookRoot& r) { putNcx(r, ncxWith(navPoint("n1", "chapter", "x", "One", "s1.smil#p1"))); },
      [&](const cBookRoot& r) { putNcx(r, ncxWith(point).substr(0, 500)); },
  };
  // The missing file is s2.smil, the second in the spine, so a SMIL failure wins even when it
  // comes after a good SMIL file.
  const Case smilFailures[] = {
      {"SMIL cannot be opened", [](const cBookRoot& r) { r.remove("/External Card/book/s2.smil"); },
       "Ошибка открытия файла " + speakable("/External Card/book/s2.smil") + kAboutPackage, ""},
      {"SMIL of another kind", [](const cBookRoot& r) { r.put("s1.smil", dtbSmil("", "-//W3C//DTD SMIL 2.0//EN")); },
       "Неподдерживаемый формат файла смил " + speakable("/External Card/book/s1.smil") + kAboutPackage, ""},
  };
  for (const Case& c : smilFailures) {
    for (size_t n = 0; n < std::size(breakNcx); ++n) {
      // The ways of breaking the NCX have no names, so the trace gives their index in breakNcx.
      SCOPED_TRACE(std::string(c.name) + ", NCX broken in way " + std::to_string(n));
      const cBookRoot root;
      writeDaisy3Book(root);
      // The two breakers touch different files, so their order doesn't matter.
      c.breakBook(root);
      breakNcx[n](root);
      const cHostRecorder host;
      const Conversion conversion = convert(c.source, c.destination);
      EXPECT_EQ(conversion.result, 0);
      // Whole text compared: it ends with the package's name, so any trace of the NCX failure
      // would show.
      EXPECT_EQ(conversion.error, c.text);
      EXPECT_EQ(host.stops, 1);
    }
  }
}

// A DAISY 2.02 book gives the same opening message for a missing SMIL file, but without the
// closing part that names the package in a DAISY 3 book.
TEST(Daisy3Errors, ASmilFailureInADaisy202BookNamesNoOtherFile)
{
  const cBookRoot root;
  // gone.smil is linked from the ncc.html but never written, so opening it fails.
  root.put("ncc.html", nccHtml(nccItem("h1", "gone.smil#t1", "One")));
  EXPECT_EQ(convert(kNccPath, kNavFile).error,
            "Ошибка открытия файла " + speakable("/External Card/book/gone.smil"));
}

}  // namespace daisy3_errors_test
