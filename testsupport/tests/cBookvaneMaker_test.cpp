// The Bookvane book writer: the book file's bytes as the reader meets them on a card, the
// fragments as real MP3 files in the folder named like the book file, and the options it refuses.
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Maker = cBookvaneMaker;

// An MP3 file begins with an ID3v2 tag or an MPEG audio frame header.
bool looksLikeMp3(const std::string& bytes)
{
  // Refusing short input first keeps the byte reads below in bounds.
  if (bytes.size() < 128) return false;
  if (bytes.compare(0, 3, "ID3") == 0) return true;
  // A frame header starts with eleven set bits: the whole first byte and the top three of the
  // second, so FF FB passes. The casts matter because a signed char holding 0xFF would compare as
  // -1.
  return static_cast<unsigned char>(bytes[0]) == 0xFF && (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0;
}

}  // namespace

TEST(BookvaneMaker, WritesTheBookFileAndItsFragmentsAsACardHoldsThem)
{
  cTempDeviceRoot root;
  Maker::Options options;
  options.name = "Tale";
  options.title = "Сказка о рыбаке";
  options.author = "Александр Пушкин";
  // Thirty-two digits of mixed case: the book file shows them in groups of 8, 4, 4, 4 and 12
  // inside braces, with the case of each digit kept.
  options.guid = "0123456789abcdef0123456789ABCDEF";
  const Maker::Book book = Maker::write(root.hostPath("/External Card/Books"), options);

  EXPECT_EQ(book.bookFile, root.hostPath("/External Card/Books/Tale.lgk"));
  EXPECT_EQ(book.folder, root.hostPath("/External Card/Books/Tale"));
  EXPECT_EQ(book.fragmentNames, (std::vector<std::string>{"01.mp3", "02.mp3", "03.mp3"}));
  // Compares the complete file, which fixes the order of the header lines, the CR LF endings and
  // the backslash between folder and fragment.
  EXPECT_EQ(root.readFile("/External Card/Books/Tale.lgk"),
            "#Bookvane UTF-8\r\n"
            "#Title=Сказка о рыбаке\r\n"
            "#Author=Александр Пушкин\r\n"
            "#GUID={01234567-89ab-cdef-0123-456789ABCDEF}\r\n"
            "Tale\\01.mp3\r\nTale\\02.mp3\r\nTale\\03.mp3\r\n");
  for (const std::string& name : book.fragmentNames) {
    EXPECT_TRUE(looksLikeMp3(root.readFile("/External Card/Books/Tale/" + name))) << name;
  }
}

TEST(BookvaneMaker, TitleAndAuthorAreWrittenInTheCodePageOfTheMarker)
{
  const std::string title = "Ёжик в тумане";
  const std::string author = "Сергей Козлов";
  // The marker decides both the first line and the encoding of title and author. Without a marker
  // there is no such line and the text is in CP1251.
  const struct {
    Maker::eMarker marker;
    const char* markerLine;
    const char* iconvName;
  } cases[] = {
      {Maker::eMarkerUtf8, "#Bookvane UTF-8\r\n", "UTF-8"},
      {Maker::eMarkerOem, "#Bookvane OEM\r\n", "CP866"},
      {Maker::eMarkerNone, "", "CP1251"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.iconvName);
    Maker::Options options;
    options.marker = entry.marker;
    options.title = title;
    options.author = author;
    options.fragments = 1;
    // Turns the separator into a slash, giving "Tale/01.mp3". The name is not set here, so the
    // expected text relies on "Tale" being the default, and with no guid set no GUID line is
    // expected.
    options.backslash = false;
    EXPECT_EQ(Maker::bookFileText(options, {"01.mp3"}),
              std::string(entry.markerLine) + "#Title=" + iconvRecode("UTF-8", entry.iconvName, title) + "\r\n" +
                  "#Author=" + iconvRecode("UTF-8", entry.iconvName, author) + "\r\nTale/01.mp3\r\n");
  }
}

TEST(BookvaneMaker, FragmentNamesWidenForLongBooks)
{
  cTempDeviceRoot root;
  Maker::Options options;
  options.name = "Long";
  // The count sets the width of the numbers: 100 needs three digits, so the first fragment is
  // 001.mp3, where the book of three above starts at 01.mp3.
  options.fragments = 100;
  options.fragmentMs = 200;
  const Maker::Book book = Maker::write(root.hostPath("/External Card"), options);
  ASSERT_EQ(book.fragmentNames.size(), 100u);
  EXPECT_EQ(book.fragmentNames.front(), "001.mp3");
  EXPECT_EQ(book.fragmentNames.back(), "100.mp3");
  const std::string text = root.readFile("/External Card/Long.lgk");
  // The line breaks are part of the search, so a name that fills just part of a line would not
  // match.
  EXPECT_NE(text.find("\r\nLong\\100.mp3\r\n"), std::string::npos);
  EXPECT_TRUE(root.exists("/External Card/Long/100.mp3"));
}

TEST(BookvaneMaker, RefusesOptionsThatMakeNoSuchBook)
{
  cTempDeviceRoot root;
  const struct {
    const char* what;
    // Each change starts from default options and breaks one field, so the exception can be put
    // down to that field. The lambdas capture nothing and therefore convert to plain function
    // pointers.
    void (*change)(Maker::Options&);
  } cases[] = {
      {"no fragment", [](Maker::Options& o) { o.fragments = 0; }},
      {"no length", [](Maker::Options& o) { o.fragmentMs = 0; }},
      {"a guid too short", [](Maker::Options& o) { o.guid = "0123"; }},
      {"a guid not hexadecimal", [](Maker::Options& o) { o.guid = "0123456789abcdef0123456789abcdeg"; }},
      {"a name with a separator", [](Maker::Options& o) { o.name = "../Tale"; }},
      {"an empty name", [](Maker::Options& o) { o.name.clear(); }},
      {"a title of two lines", [](Maker::Options& o) { o.title = "one\ntwo"; }},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    Maker::Options options;
    entry.change(options);
    EXPECT_THROW(Maker::write(root.hostPath("/External Card"), options), std::invalid_argument);
  }
  // The options are checked before anything is written: after all the refusals the folder is still
  // there and empty.
  EXPECT_TRUE(fs::is_empty(root.hostPath("/External Card")));
}

TEST(BookvaneMaker, ATitleWithoutAFormInTheCodePageIsReported)
{
  Maker::Options options;
  options.marker = Maker::eMarkerOem;
  options.title = "Tale \xe2\x82\xac";  // the euro sign has no code in 866
  // Text that cannot be converted gives runtime_error, whereas the refused options above give
  // invalid_argument.
  EXPECT_THROW(Maker::bookFileText(options, {"01.mp3"}), std::runtime_error);
}
