// DAISY 2.02 books converted through the export, the navigation file read back at its offsets.
#include "app/utils/filename_speech.h"
#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace daisy202_test {

using namespace daisy_books;

namespace {

// Audio named in a SMIL file beside this NCC is expected in the records under the same folder, as
// in /External Card/book/a.mp3.
constexpr const char* kNcc = "/External Card/book/ncc.html";

}  // namespace

// Checks one whole book: header, each record with its links, and the calls the host receives. The
// other tests vary a single input and look only at the fields it affects.
TEST(Daisy202, NavigationFileMatchesTheBookByteByByte)
{
  const cBookRoot root;
  writeDaisy202Book(root);
  const cHostRecorder host;
  const Conversion conversion = convert(kNcc, kNavFile);
  ASSERT_EQ(conversion.result, 1) << conversion.error;
  EXPECT_TRUE(conversion.bufferUntouched);

  const cNavFile file = root.navFile();
  // A header of 512 bytes and six records of 1020 make 6632 bytes.
  ASSERT_EQ(file.size(), 512u + 6 * 1020);
  EXPECT_EQ(file.version(), 5);
  EXPECT_EQ(file.count(), 6);
  EXPECT_EQ(file.maxDepth(), 2);
  EXPECT_EQ(file.hasPages(), 1);
  EXPECT_EQ(file.hasGroups(), 1);
  // The lengths 1500, 1500, 1000, 1000, 2000 and 500 add up to 7500; the last record's offset of
  // 7000 plus its 500 gives the same.
  EXPECT_EQ(file.totalMs(), 7500);
  EXPECT_EQ(file.title(), "Book title");
  EXPECT_EQ(file.author(), "Book author");
  EXPECT_EQ(file.charset(), "utf-8");
  file.expectReservedBytes();

  // Each row holds the file, begin, end, offset, level mask, class, page and label, then the eight
  // previous and the eight next links. Offsets run on across audio files, so the first clip of
  // b.mp3 begins at 0 but has offset 5000. The page at record 3 sets bit 6: records 0 to 2 name 3
  // as their next page, records 4 and 5 name it as the previous one, and record 3 itself has -1 in
  // both places.
  const std::vector<ExpectedRecord> expected = {
      {"a.mp3", 0, 1500, 0, 0x01, 0, 0, "Title", {-1, -1, -1, -1, -1, -1, -1, -1}, {5, 1, -1, -1, -1, -1, 3, 4}},
      {"a.mp3", 1500, 3000, 1500, 0x02, 0, 0, "Section", {0, -1, -1, -1, -1, -1, -1, -1}, {5, -1, -1, -1, -1, -1, 3, 4}},
      {"a.mp3", 3000, 4000, 3000, 0x00, 0, 0, "", {0, 1, -1, -1, -1, -1, -1, -1}, {5, -1, -1, -1, -1, -1, 3, 4}},
      {"a.mp3", 4000, 5000, 4000, 0x40, 0, 1, "1", {0, 1, -1, -1, -1, -1, -1, -1}, {5, -1, -1, -1, -1, -1, -1, 4}},
      {"b.mp3", 0, 2000, 5000, 0x80, 0, 0, "Group", {0, 1, -1, -1, -1, -1, 3, -1}, {5, -1, -1, -1, -1, -1, -1, -1}},
      {"b.mp3", 2000, 2500, 7000, 0x01, 0, 0, "Chapter 2", {0, 1, -1, -1, -1, -1, 3, 4}, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  expectRecords(file, expected);

  // Start, the body walk (one break check per element), the records, stop.
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_TRUE(host.stopAfterStart);
  EXPECT_EQ(host.breakKinds, std::vector<int>(6, 2));
  // The six elements report 0 to 5 against 12, which is the first half. The six records follow
  // with 50 + 50 * i / 6 rounded down, so i = 1 gives 58 and i = 5 gives 91.
  const std::vector<ProgressCall> progress = {{0, 100}, {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 12},
                                              {50, 0},  {58, 0}, {66, 0}, {75, 0}, {83, 0}, {91, 0}};
  EXPECT_EQ(host.progressCalls, progress);
}

// An empty depth gives a maximum of 0, which takes the level bit from every heading. Pages and
// groups have bits 6 and 7 of their own and do not depend on the depth.
TEST(Daisy202, WithoutDepthMetaNoHeadingHasALevelButPagesAndGroupsDo)
{
  const cBookRoot root;
  NccMeta meta;
  meta.depth = "";
  writeDaisy202Book(root, meta);
  ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  EXPECT_EQ(file.maxDepth(), 0);
  EXPECT_EQ(file.hasPages(), 1);
  EXPECT_EQ(file.hasGroups(), 1);
  // Records 0, 1 and 5 are the headings that carry 0x01, 0x02 and 0x01 when the depth is given.
  const uint32_t masks[] = {0, 0, 0, 0x40, 0x80, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(file.levelMask(i), masks[i]) << "record " << i;
  // Labels still arrive where the points start.
  EXPECT_EQ(file.label(0), "Title");
  file.expectLinksFollowLevels();
}

TEST(Daisy202, TheDepthMetaIsBoundedToOneToSix)
{
  struct Case {
    const char* depth;
    int32_t maxDepth;
  };
  // Blanks around the number are accepted. Both 9 and -1 end at 6 and 0 is raised to 1, while a
  // text that is no number gives 0, the same as a missing depth.
  const Case cases[] = {{"3", 3}, {" 4 ", 4}, {"6", 6}, {"9", 6}, {"-1", 6}, {"0", 1}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const cBookRoot root;
    NccMeta meta;
    meta.depth = c.depth;
    root.put("a.smil", daisy202SmilA());
    root.put("ncc.html", nccHtml(nccItem("h1", "a.smil#t1", "One"), meta));
    ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
    EXPECT_EQ(root.navFile().maxDepth(), c.maxDepth);
    // The only heading is an h1, which needs a depth of at least 1 to get bit 0.
    EXPECT_EQ(root.navFile().levelMask(0), c.maxDepth >= 1 ? 1u : 0u);
  }
}

// Each case puts one element on the first clip, so the mask, page and header flags can come from
// that element alone.
TEST(Daisy202, ElementNamesGiveTheLevels)
{
  struct Case {
    std::string element;
    std::string cls;
    std::string text;
    uint32_t mask;
    int32_t page;
  };
  // Heading n sets bit n - 1, so h1 gives 0x01 and h6 gives 0x20. A page sets 0x40 whether or not
  // its text yields a number: "7a" gives page 7, "xii" gives page 0.
  const Case cases[] = {
      {"h1", "", "One", 0x01, 0},
      {"h6", "", "Six", 0x20, 0},
      {"h7", "", "Seven", 0, 0},     // deeper than any level
      {"H2", "", "Upper", 0, 0},     // only a lower-case h names a heading
      {"hr", "", "Rule", 0, 0},
      {"DIV", "group", "Group", 0x80, 0},
      {"div", "Group", "Group", 0, 0},  // the class is compared exactly
      {"Span", "page-normal", "12", 0x40, 12},
      {"span", "page-front", "xii", 0x40, 0},  // a page without number
      {"span", "page-normal", "7a", 0x40, 7},
      {"span", "Page-Special page-normal", "8", 0x40, 8},  // any case, beside other classes
      {"span", "noteref", "3", 0, 0},                       // numbered, yet no page
      {"span", "", "12", 0, 0},
      {"span", "page-normalx", "12", 0, 0},
      {"p", "", "Paragraph", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element + " " + c.text);
    const cBookRoot root;
    root.put("a.smil", daisy202SmilA());
    root.put("ncc.html", nccHtml(nccItem(c.element, "a.smil#t1", c.text, c.cls)));
    ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
    const cNavFile file = root.navFile();
    EXPECT_EQ(file.levelMask(0), c.mask);
    EXPECT_EQ(file.page(0), c.page);
    // The label arrives even where the mask is 0, since a point without a level still applies its
    // text to the clip.
    EXPECT_EQ(file.label(0), c.text);
    // With a depth of 6 no heading from h1 to h6 is cut off, so a mask of 0 is due to the element
    // and its class.
    EXPECT_EQ(file.maxDepth(), 6);
    // The flag follows the number of pages and not their page numbers, so the page "xii" sets it
    // although its record holds page 0.
    EXPECT_EQ(file.hasPages(), c.mask == 0x40 ? 1 : 0);
    EXPECT_EQ(file.hasGroups(), c.mask == 0x80 ? 1 : 0);
  }
}

// Points are looked up by SMIL file first and by fragment second. With the fragment alone, both
// headings would attach to both clips, as each file has an element t1.
TEST(Daisy202, TwoSmilFilesWithTheSameIdsEachGetTheirOwnHeading)
{
  const cBookRoot root;
  root.put("a.smil", smil10(smil10Par("t1", {{"a.mp3", "npt=0s", "npt=1s"}})));
  root.put("b.smil", smil10(smil10Par("t1", {{"b.mp3", "npt=0s", "npt=1s"}})));
  root.put("ncc.html", nccHtml(nccItem("h1", "a.smil#t1", "First") + nccItem("h2", "b.smil#t1", "Second")));
  ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  ASSERT_EQ(file.count(), 2);
  EXPECT_EQ(file.levelMask(0), 0x01u);
  EXPECT_EQ(file.label(0), "First");
  EXPECT_EQ(file.levelMask(1), 0x02u);
  EXPECT_EQ(file.label(1), "Second");
}

TEST(Daisy202, LinksFindTheirSmilWithoutRegardToCaseAndLoadItOnce)
{
  const cBookRoot root;
  // The three links spell this name in three ways, with other letter case and with a leading "./".
  // Four records in all show that its clips were added once, not once per spelling.
  root.put("a.smil", daisy202SmilA());
  root.put("ncc.html", nccHtml(nccItem("h1", "A.SMIL#t1", "One") + nccItem("h1", "a.smil#t3", "Three") +
                               nccItem("h1", "./a.Smil#t2", "Two")));
  ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  ASSERT_EQ(file.count(), 4);
  // The links come in the order t1, t3, t2, but a label goes to the clip that its fragment
  // anchors, so "Two" stands before "Three".
  EXPECT_EQ(file.label(0), "One");
  EXPECT_EQ(file.label(1), "Two");
  EXPECT_EQ(file.label(3), "Three");
  EXPECT_EQ(file.file(0), "/External Card/book/a.mp3");
}

TEST(Daisy202, LinksLeavingTheBookFolderAreNotFollowed)
{
  const cBookRoot root;
  // This file exists and has a valid clip, so following either link would add a record for x.mp3
  // and raise the count above 4.
  root.writeFile("/External Card/other.smil", smil10(smil10Par("t1", {{"x.mp3", "npt=0s", "npt=1s"}})));
  root.put("a.smil", daisy202SmilA());
  // One link climbs out with "../" and the other gives an absolute path; the third, inside the
  // folder, shows that the rest of the book is still read.
  root.put("ncc.html", nccHtml(nccItem("h1", "../other.smil#t1", "Out") + nccItem("h1", "/External Card/other.smil#t1", "Abs") +
                               nccItem("h1", "a.smil#t1", "In")));
  ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  ASSERT_EQ(file.count(), 4);
  EXPECT_EQ(file.file(0), "/External Card/book/a.mp3");
  EXPECT_EQ(file.label(0), "In");
}

// Clips whose audio lies outside the book are passed over; a book left with none fails,
// naming the first refused file rather than converting to a book without audio.
TEST(Daisy202, AudioOutsideTheBookIsRefusedAndABookLeftWithoutClipsFails)
{
  // The message names "../a.mp3" because a.smil is loaded first and only the first refused source
  // is kept; the absolute path in b.smil is refused later and does not replace it.
  const std::string refusedText =
      "Отклонён файл вне папки книги " + utf8Of(filename_to_speech("../a.mp3").c_str());
  struct Case {
    const char* name;
    std::string smilB;
    int result;
    int count;
  };
  // In the first case b.smil still gives its two clips, so the refusal in a.smil is not reported.
  // In the second no clip is left, which turns the remembered refusal into a failure.
  const Case cases[] = {
      {"one file of two outside", daisy202SmilB(), 1, 2},
      {"every file outside",
       smil10(smil10Par("t1", {{"/External Card/b.mp3", "npt=0s", "npt=2s"}}) + smil10Par("t2", {{"../a.mp3", "npt=2s", "npt=3s"}})),
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    root.put("a.smil", smil10(smil10Par("t1", {{"../a.mp3", "npt=0s", "npt=1s"}})));
    root.put("b.smil", c.smilB);
    root.put("ncc.html", nccHtml(nccItem("h1", "a.smil#t1", "One") + nccItem("h1", "b.smil#t1", "Two")));
    const Conversion conversion = convert(kNcc, kNavFile);
    ASSERT_EQ(conversion.result, c.result) << conversion.error;
    if (c.result == 0) {
      EXPECT_EQ(conversion.error, refusedText);
      // A failed conversion leaves no navigation file to read back.
      continue;
    }
    EXPECT_EQ(root.navFile().count(), c.count);
    EXPECT_EQ(root.navFile().file(0), "/External Card/book/b.mp3");
  }
}

// Named entities must resolve in all three forms, also when the DOCTYPE that would declare them is
// gone.
TEST(Daisy202, EntitiesOfTheXhtmlDtdAndNccsWithoutNamespaceAreRead)
{
  struct Case {
    const char* name;
    bool withNamespace;
    bool withDoctype;
  };
  const Case cases[] = {{"xhtml", true, true}, {"no namespace", false, true}, {"no doctype", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    root.put("a.smil", daisy202SmilA());
    NccMeta meta;
    meta.title = "Title&nbsp;one";
    // The entity inside the comment must neither break the parsing nor reach the label, which ends
    // at "&start".
    std::string ncc = nccHtml(nccItem("h1", "a.smil#t1", "Chapter&nbsp;1 &mdash; &amp;start<!-- &nbsp; -->"), meta,
                              c.withNamespace);
    // Cuts from the DOCTYPE up to the html tag, leaving whatever stands before and after it.
    if (!c.withDoctype) ncc.erase(ncc.find("<!DOCTYPE"), ncc.find("<html") - ncc.find("<!DOCTYPE"));
    root.put("ncc.html", ncc);
    const Conversion conversion = convert(kNcc, kNavFile);
    ASSERT_EQ(conversion.result, 1) << conversion.error;
    const cNavFile file = root.navFile();
    EXPECT_EQ(file.title(), "Title\u00a0one");
    EXPECT_EQ(file.levelMask(0), 0x01u);
    EXPECT_EQ(file.label(0), "Chapter\u00a01 \u2014 &start");
  }
}

// The entity vanishes but the blanks on both sides of it stay, hence two spaces in "One  two". The
// second heading shows that reading goes on past it.
TEST(Daisy202, UnknownEntitiesAreDroppedWithoutFailingTheBook)
{
  const cBookRoot root;
  root.put("a.smil", daisy202SmilA());
  root.put("ncc.html", nccHtml(nccItem("h1", "a.smil#t1", "One &unknown; two") + nccItem("h1", "a.smil#t2", "Three")));
  const Conversion conversion = convert(kNcc, kNavFile);
  ASSERT_EQ(conversion.result, 1) << conversion.error;
  EXPECT_EQ(root.navFile().label(0), "One  two");
  EXPECT_EQ(root.navFile().label(1), "Three");
}

TEST(Daisy202, CancellingDuringTheBodyWalkStopsOnce)
{
  const cBookRoot root;
  writeDaisy202Book(root);
  cHostRecorder host;
  // The host cancels at the third break check, where the full walk of this book makes six, so
  // exactly three checks are recorded.
  host.cancelAt = 3;
  const Conversion conversion = convert(kNcc, kNavFile);
  EXPECT_EQ(conversion.result, 0);
  EXPECT_EQ(conversion.error, "Отменено");
  EXPECT_EQ(host.breakKinds.size(), 3u);
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_TRUE(host.stopAfterStart);
  // Cancelling comes during the walk of the NCC, before the navigation file is created, so there
  // is nothing to remove.
  EXPECT_FALSE(root.exists(kNavFile));
}

// No clip is not a failure in itself: no source was refused here, unlike in the test of audio
// outside the book. The heading finds no clip to attach to and leaves no record.
TEST(Daisy202, ABookWithoutClipsGivesAHeaderAlone)
{
  const cBookRoot root;
  root.put("a.smil", smil10(""));
  root.put("ncc.html", nccHtml(nccItem("h1", "a.smil#t1", "Empty")));
  ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  EXPECT_EQ(file.size(), 512u);
  EXPECT_EQ(file.count(), 0);
  EXPECT_EQ(file.totalMs(), 0);
  file.expectReservedBytes();
}

// Each text field keeps its last byte for the terminator, so the longest texts are 127 bytes for
// title and author, 31 for the charset, 255 for the file and 499 for the label.
TEST(Daisy202, LongTextsArriveCutWithTheirTerminator)
{
  const cBookRoot root;
  const std::string longName(300, 'n');
  root.put("a.smil", smil10(smil10Par("t1", {{longName + ".mp3", "npt=0s", "npt=1s"}})));
  NccMeta meta;
  meta.title = std::string(200, 'T');
  // Exactly as long as the field allows, so it must arrive uncut, while the title of 200 is
  // shortened.
  meta.creator = std::string(127, 'A');
  meta.charset = std::string(40, 'c');
  // The change from L to l at 250 makes the label's content checkable as well as its length: 250
  // of the first and 249 of the second remain.
  root.put("ncc.html", nccHtml(nccItem("h1", "a.smil#t1", std::string(250, 'L') + std::string(300, 'l')), meta));
  ASSERT_EQ(convert(kNcc, kNavFile).result, 1);
  const cNavFile file = root.navFile();
  EXPECT_EQ(file.title(), std::string(127, 'T'));
  EXPECT_EQ(file.author(), std::string(127, 'A'));
  EXPECT_EQ(file.charset(), std::string(31, 'c'));
  EXPECT_EQ(file.file(0), (std::string(kBook) + longName).substr(0, 255));
  EXPECT_EQ(file.label(0), (std::string(250, 'L') + std::string(300, 'l')).substr(0, 499));
}

// Covers failures before, during and after the SMIL files are read. In each the host must still
// get one start and one stop, in that order.
TEST(Daisy202, FailuresAndTheirTexts)
{
  const std::string ncc = std::string(kBook) + "ncc.html";
  const std::string speakableSmil = utf8Of(filename_to_speech("/External Card/book/a.smil").c_str());
  struct Case {
    const char* name;
    std::string smil;  // empty: no a.smil
    std::string nccContent;
    std::string destination;
    std::string error;     // expected prefix; whole text when `exact`
    // The texts of XML errors go on after "line" with details that the test does not fix, so only
    // their beginning is compared.
    bool exact;
  };
  // The last case fails because the folder does not exist. That is the one write result with a
  // text of its own; other write failures return an empty one.
  const Case cases[] = {
      {"missing SMIL", "", nccHtml(nccItem("h1", "a.smil#t1", "One")), kNavFile,
       "Ошибка открытия файла " + speakableSmil, true},
      {"SMIL of another kind", dtbSmil("", "-//W3C//DTD XHTML 1.0 Strict//EN"), nccHtml(nccItem("h1", "a.smil#t1", "One")),
       kNavFile, "Неподдерживаемый формат файла смил " + speakableSmil, true},
      {"malformed SMIL", "<smil><body>", nccHtml(nccItem("h1", "a.smil#t1", "One")), kNavFile,
       "Исключение в функции конверт дейзи ту бин. line", false},
      {"malformed NCC", daisy202SmilA(), nccHtml(nccItem("h1", "a.smil#t1", "One")).substr(0, 400), kNavFile,
       "Исключение в функции конверт дейзи ту бин. line", false},
      {"navigation file cannot be created", daisy202SmilA(), nccHtml(nccItem("h1", "a.smil#t1", "One")),
       "/External Card/book/no such folder/ncc.b2",
       "Ошибка создания файла " + utf8Of(filename_to_speech("/External Card/book/no such folder/ncc.b2").c_str()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    if (!c.smil.empty()) root.put("a.smil", c.smil);
    root.put("ncc.html", c.nccContent);
    const cHostRecorder host;
    const Conversion conversion = convert(ncc, c.destination);
    EXPECT_EQ(conversion.result, 0);
    if (c.exact)
      EXPECT_EQ(conversion.error, c.error);
    else
      EXPECT_EQ(conversion.error.substr(0, c.error.size()), c.error) << conversion.error;
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(host.stopAfterStart);
  }
}

// A full card is told through errno and not through an error text, and the half-made file must be
// gone.
TEST(Daisy202, ACardThatFillsUpLeavesNoNavigationFileAndIsToldByErrno)
{
  // Writes to /dev/full fail as on a full card, after the file was created.
  const cBookRoot root;
  writeDaisy202Book(root);
  // The link lets the file open normally, so the failure comes from the write and not from the
  // creation.
  std::filesystem::create_symlink("/dev/full", root.hostPath(kNavFile));
  const cHostRecorder host;
  errno = 0;
  const Conversion conversion = convert(kNcc, kNavFile);
  const int error = errno;
  EXPECT_EQ(conversion.result, 0);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(conversion.bufferUntouched);
  // symlink_status looks at the link itself; following it would find /dev/full, which exists
  // whether or not the link was removed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root.hostPath(kNavFile))));
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(host.stops, 1);
}

// Covers an NCC that yields no root element or is not there at all; the caller's buffer must stay
// untouched in each case.
TEST(Daisy202, AnNccThatCannotBeReadFailsWithoutText)
{
  struct Case {
    const char* name;
    bool write;
    std::string content;
    int starts;
  };
  const Case cases[] = {
      {"missing", false, "", 0},    // the host never hears of it
      {"empty", true, "", 1},       // no root element
      {"not XML", true, "just text\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cBookRoot root;
    if (c.write) root.put("ncc.html", c.content);
    const cHostRecorder host;
    // Set to the full-card value on purpose: a conversion that left errno alone would seem to have
    // met a full card.
    errno = ENOSPC;
    const Conversion conversion = convert(kNcc, kNavFile);
    const int error = errno;
    EXPECT_EQ(conversion.result, 0);
    EXPECT_EQ(error, 0) << "only a full card sets errno";
    EXPECT_TRUE(conversion.bufferUntouched);
    EXPECT_EQ(host.starts, c.starts);
    // Stops must equal starts, so a host that was never started is not told to stop either.
    EXPECT_EQ(host.stops, c.starts);
    EXPECT_TRUE(host.progressCalls.empty());
  }
}

}  // namespace daisy202_test

