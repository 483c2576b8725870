// Books shaped as production and conversion tools write them, converted through the export and
// compared byte for byte with the navigation file that their known clips and points give.
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/daisy/tests/daisy_books.h"
#include "txtextract/txtextract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace production_shapes_test {

namespace {

// Has no trailing slash, so each use below adds its own.
constexpr const char* kFolder = "/External Card/shaped";

// The name goes into the trace of a failure, which is the only way to tell which shape in the loop
// went wrong.
struct Shape {
  const char* name;
  cDaisyBookMaker::Options options;
};

// The common start that every shape copies before it changes single options, so an edit here
// reaches all of them.
cDaisyBookMaker::Options base(cDaisyBookMaker::eDaisyVersion version)
{
  cDaisyBookMaker::Options options;
  options.version = version;
  options.title = "Книга";
  options.author = "Автор";
  options.clips = 24;
  // One SMIL and one audio file per heading, so that every heading starts a file at 0.
  options.smilFiles = 4;
  options.audioFiles = 4;
  options.headings = cDaisyBookMaker::spreadHeadings(24, 6, {1, 2});
  options.pages = cDaisyBookMaker::spreadPages(24, 3);
  return options;
}

std::vector<Shape> shapes()
{
  // Each block below has its own scope, so the name `shape` can be used again; the vector keeps a
  // copy.
  std::vector<Shape> all;
  {
    Shape shape{"DAISY 2.02: links to pars, note seqs, byte-order marks", base(cDaisyBookMaker::eDaisy202)};
    shape.options.linksToPars = true;
    shape.options.noteEvery = 3;
    shape.options.byteOrderMarks = true;
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 2.02: pars without text, seven-digit fractions", base(cDaisyBookMaker::eDaisy202)};
    shape.options.parsWithoutText = true;
    shape.options.longFractions = true;
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 3: page targets by value, seven-digit fractions", base(cDaisyBookMaker::eDaisy3)};
    shape.options.pageValuesOnly = true;
    shape.options.longFractions = true;
    shape.options.byteOrderMarks = true;
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 3 of 2002: no playOrder, no namespaces, WAV", base(cDaisyBookMaker::eDaisy3)};
    shape.options.firstEdition = true;
    shape.options.pageValuesOnly = true;
    all.push_back(shape);
  }
  {
    // Note references between pages: numbered like pages, they are none.
    Shape shape{"DAISY 2.02: note reference spans beside the pages", base(cDaisyBookMaker::eDaisy202)};
    shape.options.noteRefSpans = {1, 4, 5, 10, 22};
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 2.02: note reference spans, no pages", base(cDaisyBookMaker::eDaisy202)};
    // Removes the pages that base() put in, so the note references are the only numbered spans
    // left in the book.
    shape.options.pages.clear();
    shape.options.noteRefSpans = {2, 7, 13};
    all.push_back(shape);
  }
  // Five spellings of the page class: mixed case, a front page, upper case, a second class before
  // it, and surrounding blanks with a tab and another class. The string is also the shape's name,
  // and each book has a note reference beside its pages.
  for (const char* classes : {"Page-Normal", "page-front", "PAGE-SPECIAL", "pagenum page-normal", " page-normal\tx "}) {
    Shape shape{classes, base(cDaisyBookMaker::eDaisy202)};
    shape.options.pageSpanClass = classes;
    shape.options.noteRefSpans = {4};
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 3: pars under the body, page numbers in pars of their own", base(cDaisyBookMaker::eDaisy3)};
    shape.options.parsUnderBody = true;
    // Page-number clips start the pages between the headings, as narrated page announcements do.
    shape.options.pages = {{0, 1}, {4, 2}, {6, 3}, {9, 4}, {16, 5}};
    all.push_back(shape);
  }
  {
    // Every third clip a note reference, headings and pages on some of them.
    Shape shape{"DAISY 3: note reference audio inside links", base(cDaisyBookMaker::eDaisy3)};
    shape.options.noteRefEvery = 3;
    shape.options.headings.push_back({8, 2, "On a note reference", ""});
    // The extra heading was appended at the end although it belongs to clip 8, so the list is put
    // back into ascending clip order.
    std::sort(shape.options.headings.begin(), shape.options.headings.end(),
              [](const auto& a, const auto& b) { return a.clip < b.clip; });
    // Clips count from 0, so 2, 5 and 14 are the third, sixth and fifteenth, each a note reference
    // with noteRefEvery at 3. The added heading on clip 8, the ninth, is on one too.
    shape.options.pages = {{2, 1}, {5, 2}, {14, 3}};
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 3: page targets sharing the playOrder of headings", base(cDaisyBookMaker::eDaisy3)};
    shape.options.pagesShareHeadingOrder = true;
    all.push_back(shape);
  }
  {
    Shape shape{"DAISY 3: all three at once", base(cDaisyBookMaker::eDaisy3)};
    shape.options.parsUnderBody = true;
    shape.options.noteRefEvery = 4;
    shape.options.pagesShareHeadingOrder = true;
    all.push_back(shape);
  }
  return all;
}

}  // namespace

TEST(DaisyProductionShapes, EachShapeConvertsToTheNavigationFileOfItsClips)
{
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    // A fresh device root for each shape, so no file of an earlier book can be mistaken for a
    // result of this one.
    const cTempDeviceRoot root;
    // The maker writes to the host's file system and needs the translated path, while the export
    // below is given device paths. The returned book knows its entry file and the navigation file
    // to expect.
    const auto book = cDaisyBookMaker::write(root.hostPath(kFolder), shape.options);
    // The destination folder is created here, before the conversion that writes nav.b2 into it.
    root.makeDir(std::string(kFolder) + "/~DAISY~");
    const std::string source = std::string(kFolder) + "/" + book.entryName;
    const std::string destination = std::string(kFolder) + "/~DAISY~/nav.b2";
    // Made anew for each shape, so the counts cover this conversion alone.
    const daisy_books::cHostRecorder host;
    // Zeroed so that the failure message below reads a terminated string even if the export writes
    // nothing into it.
    char error[1024] = {};
    // Success is exactly 1. A failed ASSERT ends the whole test, so the shapes after the first one
    // that fails to convert are not tried, whereas a mismatch in the comparison below lets the
    // loop go on.
    ASSERT_EQ(ConvertDaisy2BIN(source.c_str(), destination.c_str(), error, sizeof error), 1)
        << daisy_books::utf8Of(error);
    // The comparison returns a text, and an empty one means that the files agree; otherwise the
    // text appears in the failure output.
    EXPECT_EQ(book.compareNavFile(root.hostPath(destination), std::string(kFolder) + "/"), "");
    EXPECT_EQ(host.stops, 1);
  }
}

}  // namespace production_shapes_test
