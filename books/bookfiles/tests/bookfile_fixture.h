// What the book-file tests share: a device root whose external card holds a folder "Books"
// with the book "Tale" (fragments 01..03.mp3 in "Books/Tale", of 3, 5 and 7 bytes), a file
// "Books/Other/05.mp3" of 11 bytes and "x.mp3" of 2 bytes in the card's root (where escaping
// lines would lead); the message database, the transcript and the log read back.
#pragma once

#include "books/bookfiles/BookFragment.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"

#include <string>
#include <string_view>
#include <vector>

namespace bookfile_test {

inline const std::string kBooks = "/External Card/Books";

class cBookFileTest : public spoken_test::cSpokenTest {
protected:
  cBookFileTest()
  {
    known({"BAD_BOOK_FORMAT", "0", "4"});
    put("Tale/01.mp3", "abc");
    put("Tale/02.mp3", "abcde");
    put("Tale/03.mp3", "abcdefg");
    put("Other/05.mp3", "abcdefghijk");
    m_root.writeFile("/External Card/x.mp3", "ab");
  }

  // Writes a file below "Books"; returns its device path.
  std::string put(const std::string& relative, std::string_view bytes)
  {
    const std::string path = kBooks + "/" + relative;
    m_root.writeFile(path, bytes);
    return path;
  }

  cLogCapture m_log;
};

// Each fragment as "path size duration".
inline std::vector<std::string> described(const std::vector<BookFragment>& fragments)
{
  std::vector<std::string> out;
  for (const BookFragment& fragment : fragments) {
    out.push_back(fragment.path + " " + std::to_string(fragment.size) + " " + std::to_string(fragment.duration));
  }
  return out;
}

// A fragment left by an earlier book, to show what a refusal leaves in place.
inline const BookFragment kStale{"/External Card/old.mp3", 1, 2};

}  // namespace bookfile_test
