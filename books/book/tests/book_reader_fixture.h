// What the talking-book reader tests share: a fresh device root whose external card holds
// Bookvane books made by the test (a ".lgk" file beside a folder of short real MP3s), the
// program-wide location stack emptied around each test, and what was heard read back from the
// transcript.
#pragma once

#include "books/book/cBookBook.h"
#include "books/stacks/cStackBook.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cDaisyBookMaker.h"

#include <filesystem>
#include <string>
#include <vector>

namespace book_test {

constexpr const char* kCardId = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kCardRoot = "/External Card";

// One book to write: "<folder>/<name>.lgk" and its fragments "<folder>/<name>/NN.mp3".
struct sBookSpec {
  std::string folder = kCardRoot;  // device path
  std::string name = "Tale";
  std::string title = "Title";     // UTF-8, written after "#Bookvane UTF-8"
  std::string author = "Author";
  std::string guid;                // 32 hex digits; empty writes no GUID line
  std::vector<int> fragmentMs{1000, 1000, 1000};
};

class cBookBookTest : public spoken_test::cSpokenTest {
protected:
  explicit cBookBookTest(unsigned timeScale = 20) : cSpokenTest(timeScale)
  {
    m_root.writeFile(std::string(kCardRoot) + "/.keep", "");
    cStackBook::instance().clear();
    // The storage objects keep the wrapper of the first test; this opens it on this root.
    cCompexDbWrapper::getInstance();
  }
  ~cBookBookTest() override
  {
    cStackBook::instance().clear();
    // The next test's device root gets a books2.db of its own.
    cCompexDbWrapper::getInstance()->release();
  }

  static cMedia card() { return cMedia(eMediaTypeExtCard, eRecFolderNone, kCardRoot, kCardId); }

  // Writes a Bookvane book; returns the device path of its ".lgk" file.
  std::string writeBook(const sBookSpec& spec)
  {
    cBookvaneMaker::Options options;
    options.name = spec.name;
    options.title = spec.title;
    options.author = spec.author;
    options.guid = spec.guid;
    options.fragmentLengthsMs = spec.fragmentMs;
    cBookvaneMaker::write(m_root.hostPath(spec.folder), options);
    return spec.folder + "/" + spec.name + ".lgk";
  }
};

}  // namespace book_test
