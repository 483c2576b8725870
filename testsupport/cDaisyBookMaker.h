// Writes DAISY talking books into a host folder as real books are laid out (DAISY 2.02: an
// "ncc.html" with SMIL 1.0 files; DAISY 3: a package ".opf", its NCX and DTB SMIL files), with
// small real MP3 files, and tells what a correct conversion of each book gives, down to the
// bytes of its binary navigation file. For the conversion's and the DAISY reader's tests and
// benchmarks; books of 50 000 clips are streamed out in a moment.
//
//   cDaisyBookMaker::Options options;
//   options.version = cDaisyBookMaker::eDaisy3;
//   options.clips = 200;
//   options.smilFiles = 10;
//   options.headings = cDaisyBookMaker::spreadHeadings(200, 20, {1, 2});
//   options.pages = cDaisyBookMaker::spreadPages(200, 5);
//   const auto book = cDaisyBookMaker::write(root.hostPath("/External Card/b1"), options);
//   root.makeDir("/External Card/b1/~DAISY~");
//   ConvertDaisy2BIN("/External Card/b1/book.opf", "/External Card/b1/~DAISY~/book.b2", error, size);
//   EXPECT_EQ(book.compareNavFile(root.hostPath("/External Card/b1/~DAISY~/book.b2"), "/External Card/b1/"), "");
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class cDaisyBookMaker {
public:
  enum eDaisyVersion { eDaisy202, eDaisy3 };

  // A heading that starts at clip `clip` (0-based). DAISY 2.02 writes it as the element
  // h<level> (any level from 1; h7 and deeper are no headings to the reader); DAISY 3 nests its
  // navPoint `level` deep, so each heading may be at most one level deeper than the one before
  // it (the first at level 1). `navClass` is the NCX class; empty picks "chapter" for level 1,
  // "section" for 2 and "sub-section" below.
  struct Heading {
    int clip = 0;
    int level = 1;
    std::string label;
    std::string navClass;
  };

  // A page that starts at clip `clip`, labelled with its number (a span of class
  // "page-normal", or a pageTarget of class "pagenum"). Numbers are 0 or more.
  struct Page {
    int clip = 0;
    int number = 1;
  };

  // A DAISY 2.02 group (div of class "group") that starts at clip `clip`.
  struct Group {
    int clip = 0;
    std::string label;
  };

  struct Options {
    eDaisyVersion version = eDaisy202;
    std::string title = "Test book";   // UTF-8, as the book's metadata gives it
    std::string author = "Test author";
    int clips = 10;                    // audio clips, one per par, in reading order
    int smilFiles = 1;                 // clips are spread evenly over this many SMIL files (1..clips)
    int audioFiles = 1;                // and over this many MP3 files (1..clips)
    // Length of every clip and the silence between clips that follow each other in one audio
    // file. Times that are multiples of 125 ms are exact in the single precision in which
    // SMIL 1.0 times are read.
    int clipMs = 1500;
    int gapMs = 0;
    std::vector<Heading> headings;
    std::vector<Page> pages;
    std::vector<Group> groups;         // DAISY 2.02 only
    // The "ncc:depth" meta: none picks the deepest heading level (1 without headings);
    // `writeNccDepth` false leaves the meta out.
    std::optional<int> nccDepth;
    bool writeNccDepth = true;
    std::string packageName = "book";  // DAISY 3: the package is "<packageName>.opf"

    // Shapes that production and conversion tools give their books.
    bool linksToPars = false;      // DAISY 2.02: NCC links name the par's id, not its text's
    bool parsWithoutText = false;  // DAISY 2.02: pars hold their audio alone (links name the par)
    // DAISY 2.02: every n-th clip (n >= 2; 0 none) is a note: the second par, with
    // system-required="footnote-on", of a seq nested in the body seq after the clip before it,
    // playing from the audio file "notes.mp3" (the last of Book::audioFiles). No navigation
    // point starts at a note.
    int noteEvery = 0;
    bool pageValuesOnly = false;   // DAISY 3: page targets with type and value, no class, a label with audio
    bool firstEdition = false;     // DAISY 3 of 2002: no playOrder, no namespaces, WAV audio
    bool byteOrderMarks = false;   // every XML file starts with a UTF-8 byte-order mark
    bool longFractions = false;    // clock values with seven fraction digits
    // DAISY 3: the pars stand directly in the SMIL body, with no seq around them; a par that
    // starts a page has the class "pagenum".
    bool parsUnderBody = false;
    // DAISY 3: every n-th clip (n >= 1; 0 none) is a note reference, its audio inside a link:
    // <par customTest="noteref"><a href="#..."><audio/></a></par>. Points may start there.
    int noteRefEvery = 0;
    // DAISY 2.02: NCC spans of class "noteref" at these clips, labelled "1", "2" ... in turn:
    // no navigation points, though their labels are numbers (their labels still reach the record).
    std::vector<int> noteRefSpans;
    // DAISY 2.02: the class attribute of the page spans as written; it must name one of the
    // page classes (in any case, beside other classes).
    std::string pageSpanClass = "page-normal";
    // DAISY 3: a page target at the clip of a heading shares that heading's playOrder.
    bool pagesShareHeadingOrder = false;
  };

  // One clip as written and as its record of a correct navigation file holds it.
  struct Clip {
    int smil = 0;              // index into Book::smilFiles
    int audio = 0;             // index into Book::audioFiles
    std::string id;            // what links name: the text element's id (2.02), else the par's id
    int32_t beginMs = 0;       // the clip's range inside its audio file
    int32_t endMs = 0;
    int32_t offsetMs = 0;      // length of all earlier clips
    uint32_t levelMask = 0;    // bit k: a navigation point of link pair k starts here
    int32_t classIndex = 0;    // NCX class index of the last point that starts here
    int32_t page = 0;
    std::string label;         // uncut
    std::array<int32_t, 8> prev{};  // nearest earlier / later clip that starts pair k, or -1
    std::array<int32_t, 8> next{};
  };

  // What was written, and the navigation file that its conversion must give.
  struct Book {
    std::string folder;                  // the host folder of the book
    std::string entryName;               // "ncc.html" or the package's name
    std::string entryPath;               // host path of the entry file
    std::vector<std::string> xmlFiles;   // host paths of every XML file written, the entry first
    std::vector<std::string> smilFiles;  // names in reading order
    std::vector<std::string> audioFiles; // names (notes last)
    int audioMs = 0;                     // length of each MP3 (at least the last clip's end)

    int32_t maxDepth = 0;
    bool hasPages = false;
    bool hasGroups = false;
    int32_t totalMs = 0;
    std::string title;                   // uncut
    std::string author;
    std::string charset;
    std::vector<Clip> clips;

    // The 512 header bytes of the navigation file.
    std::string navHeaderBytes() const;
    // The 1020 bytes of record `index`; `folderPrefix` is the book's folder as the converter
    // was given it, ending in "/" (the record's file is that prefix and the audio name).
    std::string navRecordBytes(size_t index, std::string_view folderPrefix) const;
    // Writes the whole navigation file to a host path; false when it cannot be written.
    bool writeNavFile(const std::string& hostPath, std::string_view folderPrefix) const;
    // Compares the navigation file at a host path with the expected one: empty when equal,
    // else the first differences by record and field name.
    std::string compareNavFile(const std::string& hostPath, std::string_view folderPrefix) const;
  };

  // Writes the book into `hostFolder` (made when missing; files of the same names are replaced).
  // Throws std::invalid_argument for options that make no such book and std::runtime_error when
  // a file cannot be written or the ffmpeg tool fails.
  static Book write(const std::string& hostFolder, const Options& options);

  // Host path of a mono 16 kHz, 16 kbit/s MP3 sine of `ms` milliseconds, made once per run
  // (throws std::runtime_error when the ffmpeg tool fails). Callers copy it, never change it.
  static std::string sineMp3(int ms);

  // Headings at clips 0, every, 2 * every ... with levels taken in turn from `levels`,
  // labelled "Heading 1", "Heading 2" ...
  static std::vector<Heading> spreadHeadings(int clips, int every, const std::vector<int>& levels);
  // Pages at clips 0, every, 2 * every ..., numbered from `first`.
  static std::vector<Page> spreadPages(int clips, int every, int first = 1);
  // Groups at clips 0, every, 2 * every ..., labelled "Group 1", "Group 2" ...
  static std::vector<Group> spreadGroups(int clips, int every);

  // The class index of an NCX class (1..22), 0 for any other text.
  static int32_t ncxClassIndex(std::string_view navClass);
};
