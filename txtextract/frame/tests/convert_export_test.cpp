// ConvertDaisy2BIN as the host calls it: which sources it takes, the host's callbacks around a
// conversion, and the error buffer.
#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace convert_export_test {

using namespace daisy_books;

// The book is written the same way for each case of a version and only the entry file's extra name
// varies, so a refusal can come only from the name. DAISY 2.02 is known by the whole name
// ncc.html, DAISY 3 by the ending .opf after differing base names.
TEST(TxtExtractExport, TheSourceNameTellsTheVersionWithoutRegardToCase)
{
  struct Case {
    const char* name;
    bool daisy3;
    // Also the expected number of starts and stops: 1 when the name is taken, 0 when it is
    // refused.
    int result;
  };
  const Case cases[] = {
      {"ncc.html", false, 1}, {"NCC.HTML", false, 1}, {"Ncc.Html", false, 1},   {"book.opf", true, 1},
      {"BOOK.OPF", true, 1},  {"x.Opf", true, 1},      {"ncc.htm", false, 0},    {"ncc.html.bak", false, 0},
      {"ncc.xhtml", false, 0}, {"book.opf2", true, 0}, {"bookopf", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    if (c.daisy3)
      writeDaisy3Book(root);
    else
      writeDaisy202Book(root);
    // The entry file under the name of the case, with the same content.
    root.put(c.name, root.readFile(c.daisy3 ? kOpfPath : kNccPath));
    const cHostRecorder host;
    const Conversion conversion = convert(std::string(kBook) + c.name, kNavFile);
    EXPECT_EQ(conversion.result, c.result) << conversion.error;
    EXPECT_TRUE(conversion.bufferUntouched);
    // A name of neither kind is refused before the host hears of it.
    EXPECT_EQ(host.starts, c.result);
    EXPECT_EQ(host.stops, c.result);
    EXPECT_EQ(root.exists(kNavFile), c.result == 1);
  }
}

// No book is written here, so 0 alone would prove little. A missing package under an accepted name
// starts the host's operation and gives an error text; these calls must do neither.
TEST(TxtExtractExport, ShortAndMissingSourcesAreRefusedSilently)
{
  const cBookRoot root;
  const cHostRecorder host;
  char buffer[16];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(ConvertDaisy2BIN(".opf", kNavFile, buffer, sizeof buffer), 0);
  EXPECT_EQ(ConvertDaisy2BIN("", kNavFile, buffer, sizeof buffer), 0);
  EXPECT_EQ(ConvertDaisy2BIN(nullptr, kNavFile, buffer, sizeof buffer), 0);
  EXPECT_EQ(ConvertDaisy2BIN(kNccPath, nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], 'Z');
  EXPECT_EQ(host.starts, 0);
}

TEST(TxtExtractExport, WithoutCallbacksTheSameFileIsWritten)
{
  // Both arrays share one index: 0 is DAISY 2.02 and 1 is DAISY 3, so their order must agree.
  const std::function<void(const cBookRoot&)> books[] = {[](const cBookRoot& r) { writeDaisy202Book(r); },
                                                         [](const cBookRoot& r) { writeDaisy3Book(r); }};
  const char* sources[] = {kNccPath, kOpfPath};
  for (int version = 0; version < 2; ++version) {
    SCOPED_TRACE(sources[version]);
    const cBookRoot root;
    books[version](root);
    std::string withCallbacks;
    {
      // The recorder lasts only for this block, so the second conversion runs without it.
      const cHostRecorder host;
      ASSERT_EQ(convert(sources[version], kNavFile).result, 1);
      EXPECT_EQ(host.starts, 1);
      withCallbacks = root.readFile(kNavFile);
    }
    // Without this the second read could find the first conversion's file.
    root.remove(kNavFile);
    ASSERT_EQ(convert(sources[version], kNavFile).result, 1);
    EXPECT_EQ(root.readFile(kNavFile), withCallbacks);
    // Two empty files would also be equal; this makes the comparison count.
    EXPECT_GT(withCallbacks.size(), 512u);
  }
}

// Whether the conversion succeeds, fails, is cancelled or meets an exception from the host, there
// is one start and one stop. An exception does not leave the export: it becomes result 0 and an
// error text.
TEST(TxtExtractExport, StopFollowsStartExactlyOnceOnEveryWayOut)
{
  struct Case {
    const char* name;
    bool daisy3;
    std::function<void(const cBookRoot&, cHostRecorder&)> prepare;
    int result;
    std::string error;  // its beginning
  };
  const Case cases[] = {
      {"DAISY 2.02 written", false, [](const cBookRoot&, cHostRecorder&) {}, 1, ""},
      {"DAISY 2.02 failed", false, [](const cBookRoot& r, cHostRecorder&) { r.remove("/External Card/book/b.smil"); }, 0,
       "Ошибка открытия файла"},
      {"DAISY 2.02 cancelled", false, [](const cBookRoot&, cHostRecorder& h) { h.cancelAt = 1; }, 0, "Отменено"},
      {"DAISY 2.02 host throws", false, [](const cBookRoot&, cHostRecorder& h) { h.throwAt = 9; }, 0,
       "Исключение в функции конверт дейзи ту бин. host failed"},
      {"DAISY 3 written", true, [](const cBookRoot&, cHostRecorder&) {}, 1, ""},
      {"DAISY 3 failed", true, [](const cBookRoot& r, cHostRecorder&) { r.remove("/External Card/book/book.ncx"); }, 0,
       "Не могу открыть файл"},
      {"DAISY 3 host throws", true, [](const cBookRoot&, cHostRecorder& h) { h.throwAt = 1; }, 0,
       "Исключение в функции конверт дейзи ту бин. host failed"},
      {"DAISY 3 package missing", true, [](const cBookRoot& r, cHostRecorder&) { r.remove(kOpfPath); }, 0,
       "Ошибка открытия файла о пэ эф"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    if (c.daisy3)
      writeDaisy3Book(root);
    else
      writeDaisy202Book(root);
    // Built before prepare, which sets on it the call to cancel or throw at.
    cHostRecorder host;
    c.prepare(root, host);
    const Conversion conversion = convert(c.daisy3 ? kOpfPath : kNccPath, kNavFile);
    EXPECT_EQ(conversion.result, c.result);
    // Only the beginning is compared, and an empty one matches any text, so for successes the
    // untouched buffer on the next line is the real check.
    EXPECT_EQ(conversion.error.substr(0, c.error.size()), c.error) << conversion.error;
    EXPECT_EQ(conversion.bufferUntouched, c.result == 1);
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(host.stopAfterStart);
  }
}

TEST(TxtExtractExport, TheErrorTextIsCutToTheCallersBuffer)
{
  const cBookRoot root;
  writeDaisy202Book(root);
  root.remove("/External Card/book/a.smil");
  const std::string full = cp1251Of("Ошибка открытия файла ");

  char buffer[32];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(ConvertDaisy2BIN(kNccPath, kNavFile, buffer, 10), 0);
  // Size 10 leaves 9 bytes for text, one per character in Windows-1251: "Ошибка от" and then the
  // terminator. The byte after them must keep its Z.
  EXPECT_EQ(std::string(buffer, 10), full.substr(0, 9) + '\0');
  EXPECT_EQ(buffer[10], 'Z');

  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(ConvertDaisy2BIN(kNccPath, kNavFile, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'Z');

  const cHostRecorder host;
  // A missing buffer loses the text but not the clean-up: the operation is still stopped.
  EXPECT_EQ(ConvertDaisy2BIN(kNccPath, kNavFile, nullptr, 1024), 0);
  EXPECT_EQ(host.stops, 1);
}

}  // namespace convert_export_test
