#include "tools/make-demo-books/demo_books.h"

#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cDaisyBookMaker.h"

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Ten-second clips: long enough to hear one play, short enough that stepping through the
// book by heading and page shows at once that it moves.
constexpr int kClipMs = 10000;
constexpr int kClips = 24;
// The talking book: three fragments, each long enough to hear a step by fragment land.
constexpr int kFragmentMs = 20000;

// A book is the folder `folder` of the card; `write` fills a folder of that kind and returns
// the length of the book's audio.
struct sDemoBook {
  const char* folder;
  std::function<int(const std::string& hostFolder)> write;
};

sDemoBook daisyBook(const char* folder, const cDaisyBookMaker::Options& options)
{
  return {folder, [options](const std::string& hostFolder) { return cDaisyBookMaker::write(hostFolder, options).totalMs; }};
}

// The book file and its fragment folder stand side by side, so the unit that appears complete
// is the folder that holds both.
sDemoBook talkingBook()
{
  cBookvaneMaker::Options options;
  options.name = "Tale";
  options.marker = cBookvaneMaker::eMarkerUtf8;
  options.title = "Колобок";
  options.author = "Русская народная сказка";
  options.fragments = 3;
  options.fragmentMs = kFragmentMs;
  return {"Аудиокниги", [options](const std::string& hostFolder) {
            cBookvaneMaker::write(hostFolder, options);
            return options.fragments * options.fragmentMs;
          }};
}

std::vector<cDaisyBookMaker::Heading> headings(std::initializer_list<std::pair<int, int>> clipLevels,
                                               const char* chapterWord, const char* partWord)
{
  std::vector<cDaisyBookMaker::Heading> result;
  int chapter = 0;
  int part = 0;
  for (const auto& [clip, level] : clipLevels) {
    cDaisyBookMaker::Heading heading;
    heading.clip = clip;
    heading.level = level;
    if (level == 1) {
      part = 0;
      heading.label = std::string(chapterWord) + " " + std::to_string(++chapter);
    } else {
      heading.label = std::string(partWord) + " " + std::to_string(++part);
    }
    result.push_back(heading);
  }
  return result;
}

std::vector<sDemoBook> demoBooks()
{
  cDaisyBookMaker::Options first;
  first.version = cDaisyBookMaker::eDaisy202;
  first.title = "Сказки северного леса";
  first.author = "Анна Берёзкина";
  first.clips = kClips;
  first.clipMs = kClipMs;
  first.smilFiles = 4;
  first.audioFiles = 4;
  first.headings = headings({{0, 1}, {4, 2}, {8, 2}, {12, 1}, {16, 2}, {20, 2}}, "Сказка", "Часть");
  first.pages = cDaisyBookMaker::spreadPages(kClips, 3);

  cDaisyBookMaker::Options second;
  second.version = cDaisyBookMaker::eDaisy3;
  second.title = "Путешествие по Волге";
  second.author = "Пётр Соколов";
  second.clips = kClips;
  second.clipMs = kClipMs;
  second.smilFiles = 3;
  second.audioFiles = 6;
  second.headings = headings({{0, 1}, {6, 2}, {12, 1}, {18, 2}}, "Глава", "Раздел");
  second.pages = cDaisyBookMaker::spreadPages(kClips, 4, 5);
  second.packageName = "volga";
  return {daisyBook("Книги DAISY/Сказки северного леса", first), daisyBook("Книги DAISY/Путешествие по Волге", second),
          talkingBook()};
}

}  // namespace

std::vector<sDemoBookResult> makeDemoBooks(const std::string& cardFolder)
{
  std::vector<sDemoBookResult> results;
  for (const sDemoBook& book : demoBooks()) {
    const fs::path folder = fs::path(cardFolder) / book.folder;
    std::error_code error;
    // Whatever stands there (the book with its conversion and bookmarks, or a folder of the
    // user's) is theirs now.
    if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) {
      results.push_back({folder.string(), false, 0});
      continue;
    }
    const fs::path partial = folder.parent_path() / ("." + folder.filename().string() + ".part");
    fs::remove_all(partial, error);
    if (error) throw std::runtime_error("cannot remove " + partial.string() + ": " + error.message());
    const int totalMs = book.write(partial.string());
    fs::rename(partial, folder, error);
    if (error) throw std::runtime_error("cannot rename " + partial.string() + ": " + error.message());
    results.push_back({folder.string(), true, totalMs});
  }
  return results;
}
