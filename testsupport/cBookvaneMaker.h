// Writes Bookvane talking books into a host folder as they are found on cards: a book
// information file "<name>.lgk" (a marker line, "#Title=", "#Author=", an optional GUID line,
// one line per fragment such as "Tale\01.mp3", Windows line ends) beside the folder "<name>"
// that holds the fragments, real short MP3 files. For the talking-book reader's tests,
// end-to-end tests, benchmarks and the demo card.
//
//   cBookvaneMaker::Options options;
//   options.name = "Tale";
//   options.title = "Сказка";
//   const auto book = cBookvaneMaker::write(root.hostPath("/External Card/Books"), options);
//   // book.bookFile is ".../Books/Tale.lgk", the fragments ".../Books/Tale/01.mp3" ...
#pragma once

#include <string>
#include <vector>

class cBookvaneMaker {
public:
  // The marker line, which decides the code page of the title and the author.
  enum eMarker {
    eMarkerUtf8,  // "#Bookvane UTF-8": texts written in UTF-8
    eMarkerOem,   // "#Bookvane OEM": texts written in code page 866
    eMarkerNone,  // no marker: texts written in Windows-1251
  };

  struct Options {
    std::string name = "Tale";  // the book file without ".lgk", and its fragment folder (ASCII)
    eMarker marker = eMarkerUtf8;
    std::string title = "Test book";  // UTF-8; written in the marker's code page
    std::string author = "Test author";
    std::string guid;             // 32 hexadecimal digits written as "#GUID={8-4-4-4-12}"; empty: no GUID line
    int fragments = 3;            // 1 or more
    int fragmentMs = 1500;        // length of each fragment's tone
    std::vector<int> fragmentLengthsMs;  // one length per fragment; when given, replaces the two above
    bool backslash = true;        // "Tale\01.mp3" as books from the device's maker, else "Tale/01.mp3"
  };

  struct Book {
    std::string bookFile;                    // host path of the ".lgk" file
    std::string folder;                      // host folder of the fragments
    std::vector<std::string> fragmentNames;  // "01.mp3" ... in book order
    std::string guid;                        // as given in the options
  };

  // Writes the book into `hostFolder` (made when missing; files of the same names are
  // replaced). Fragment names have two digits, more when the book has 100 fragments or more.
  // Throws std::invalid_argument for options that make no such book and std::runtime_error
  // when a file cannot be written, a text has no form in the marker's code page or the ffmpeg
  // tool fails.
  static Book write(const std::string& hostFolder, const Options& options);

  // The bytes of the book file that `write` writes for these options and fragment names.
  static std::string bookFileText(const Options& options, const std::vector<std::string>& fragmentNames);
};
