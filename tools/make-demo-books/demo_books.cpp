#include "tools/make-demo-books/demo_books.h"

#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cCompoundFileMaker.h"
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/font_caches_release.h"
#include "testsupport/pandoc_write.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <iconv.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Ten-second clips: long enough to hear one play, short enough that stepping through the
// book by heading and page shows at once that it moves.
constexpr int kClipMs = 10000;
constexpr int kClips = 24;
// The talking books: three fragments each, each long enough to hear a step by fragment land.
constexpr int kFragmentMs = 20000;
constexpr int kTaleFragments = 3;
constexpr int kTeremokFragments = 3;

const std::string kGuideText =
    "Как читать документы.\r\n\r\n"
    "Этот документ записан в кодировке Windows-1251. Устройство читает его вслух синтезатором речи, "
    "предложение за предложением.\r\n\r\n"
    "Джойстиком вверх и вниз выбирают, как двигаться по тексту: по документам, страницам, закладкам, "
    "процентам, предложениям, абзацам, словам или буквам. Джойстиком вправо и влево переходят вперёд "
    "или назад.\r\n\r\n"
    "Кнопка «Стоп» запоминает место. Следующее нажатие кнопки «Воспроизведение» продолжит чтение с "
    "того же предложения.\r\n";

const std::string kStoryText =
    "Осенний лес.\r\n\r\n"
    "Этот документ записан в кодировке UTF-8. Утром в лесу было тихо. Жёлтые листья медленно падали "
    "на тропинку, и под ногами они шуршали, как старая бумага.\r\n\r\n"
    "У ручья сидела лиса. Она посмотрела на нас, махнула рыжим хвостом и скрылась за ёлками.\r\n\r\n"
    "К полудню выглянуло солнце. Мы вернулись домой с полной корзиной грибов.\r\n";

// The text of the documents in the other formats: one short story, after a line that names
// the format it is written in.
const std::vector<std::string> kHarbourParagraphs = {
    "Гавань на рассвете.",
    "Рано утром рыбаки выходят в море. Над водой ещё висит туман, и фонари на лодках светят "
    "жёлтыми точками.",
    "Старый капитан проверяет сети. Он знает каждую лодку в гавани и каждого, кто в ней сидит.",
    "К обеду лодки возвращаются. На причале пахнет рыбой, солью и свежим хлебом."};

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

// A UTF-8 text in Windows-1251, as most Russian plain texts found on cards are written.
std::string toCp1251(const std::string& utf8)
{
  iconv_t converter = iconv_open("CP1251", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert to CP1251");
  std::string input = utf8;
  std::string output(input.size() + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1)) throw std::runtime_error("a demo text does not fit Windows-1251");
  output.resize(output.size() - outLeft);
  return output;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A talking book as an M3U list, the way this device takes lists named ".m3u": 8-bit text in
// Windows-1251, one fragment per entry, relative to the folder of the list.
void writeM3uBook(const std::string& hostFolder)
{
  const fs::path folder = fs::path(hostFolder) / "Teremok";
  fs::create_directories(folder);
  // The list names the book, which the reader says as its title.
  std::string list = "#EXTM3U\r\n#PLAYLIST:" + toCp1251("Теремок") + "\r\n";
  for (int i = 1; i <= kTeremokFragments; ++i) {
    const std::string name = "0" + std::to_string(i) + ".mp3";
    fs::copy_file(cDaisyBookMaker::sineMp3(kFragmentMs), folder / name, fs::copy_options::overwrite_existing);
    list += "#EXTINF:" + std::to_string(kFragmentMs / 1000) + "," + toCp1251("Теремок, часть " + std::to_string(i)) +
            "\r\nTeremok/" + name + "\r\n";
  }
  writeFile(fs::path(hostFolder) / "Teremok.m3u", list);
}

// The talking books: a Bookvane book and an M3U book list, each book file beside the folder of
// its fragments. The unit that appears complete is the folder that holds them all.
sDemoBook talkingBooks()
{
  return {"Чтение/Аудиокниги", [](const std::string& hostFolder) {
            cBookvaneMaker::Options options;
            options.name = "Tale";
            options.marker = cBookvaneMaker::eMarkerUtf8;
            options.title = "Колобок";
            options.author = "Русская народная сказка";
            options.fragments = kTaleFragments;
            options.fragmentMs = kFragmentMs;
            cBookvaneMaker::write(hostFolder, options);
            writeM3uBook(hostFolder);
            return (kTaleFragments + kTeremokFragments) * kFragmentMs;
          }};
}

// The story in one format: the line that names it, then the story's paragraphs.
std::vector<std::string> harbourText(const std::string& format)
{
  std::vector<std::string> paragraphs = {kHarbourParagraphs[0],
                                         "Этот документ записан в формате " + format +
                                             ". Устройство один раз переводит его в текст, а потом читает сразу."};
  paragraphs.insert(paragraphs.end(), kHarbourParagraphs.begin() + 1, kHarbourParagraphs.end());
  return paragraphs;
}

std::string markdownOf(const std::vector<std::string>& paragraphs)
{
  std::string text;
  for (const std::string& paragraph : paragraphs) text += paragraph + "\n\n";
  return text;
}

void writeByPandoc(const fs::path& path, const std::string& format, const std::vector<std::string>& paragraphs,
                   const std::string& extra = "")
{
  std::string error;
  if (!pandoc_write(markdownOf(paragraphs), format, path.string(), extra, &error))
    throw std::runtime_error("cannot write " + path.string() + ": " + error);
}

std::u16string utf16(const std::string& utf8)
{
  iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert to UTF-16LE");
  std::string input = utf8;
  std::string output(2 * input.size() + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1)) throw std::runtime_error("a demo document is not UTF-8");
  std::u16string text((output.size() - outLeft) / 2, u'\0');
  std::memcpy(text.data(), output.data(), text.size() * 2);
  return text;
}

// A Word 97-2003 document: the paragraphs in one piece of 16-bit text, each ended by a
// paragraph mark.
void writeWord97(const fs::path& path, const std::vector<std::string>& paragraphs)
{
  std::u16string text;
  for (const std::string& paragraph : paragraphs) text += utf16(paragraph) + u"\r";
  cCompoundFileMaker maker(3);
  maker.addWordDocument({{text, false}}, {.table1 = true});
  writeFile(path, maker.build());
}

// An A4 page as a PDF writer prints it: lines filled to the margin, paragraphs set apart by a
// blank line, the font embedded with its Unicode map.
void writePdf(const fs::path& path, const std::vector<std::string>& paragraphs)
{
  constexpr double kWidth = 595, kHeight = 842, kMargin = 56, kLine = 16;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  double y = kMargin + kLine;
  for (const std::string& paragraph : paragraphs) {
    std::istringstream words(paragraph);
    std::string line;
    auto show = [&] {
      cairo_move_to(cr, kMargin, y);
      cairo_show_text(cr, line.c_str());
      y += kLine;
    };
    for (std::string word; words >> word;) {
      const std::string longer = line.empty() ? word : line + " " + word;
      cairo_text_extents_t extents;
      cairo_text_extents(cr, longer.c_str(), &extents);
      if (!line.empty() && extents.x_advance > kWidth - 2 * kMargin) {
        show();
        line = word;
      } else {
        line = longer;
      }
    }
    show();
    y += 2 * kLine;
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The font caches would otherwise outlive the drawing and end as leaks at exit.
  cairo_debug_reset_static_data();
  fontconfig_release_after_drawing();
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(status));
}

// Two short plain texts, one in each of the two encodings met most, and the story in every
// other format the text mode reads, as other programs write them.
sDemoBook documents()
{
  return {"Документы", [](const std::string& hostFolder) {
            const fs::path folder(hostFolder);
            fs::create_directories(folder);
            writeFile(folder / "Как читать документы.txt", toCp1251(kGuideText));
            writeFile(folder / "Осенний лес.txt", kStoryText);
            writeWord97(folder / "Рассказ о гавани, Word 97.doc", harbourText("Word 97"));
            writeByPandoc(folder / "Рассказ о гавани, Word.docx", "docx", harbourText("Word"));
            writeByPandoc(folder / "Рассказ о гавани, RTF.rtf", "rtf", harbourText("RTF"));
            writeByPandoc(folder / "Рассказ о гавани, OpenDocument.odt", "odt", harbourText("OpenDocument"));
            writeByPandoc(folder / "Рассказ о гавани, EPUB.epub", "epub", harbourText("EPUB"),
                          "--metadata title=Гавань");
            writeByPandoc(folder / "Рассказ о гавани, FictionBook.fb2", "fb2", harbourText("FictionBook"));
            writeByPandoc(folder / "Рассказ о гавани, HTML.html", "html", harbourText("HTML"),
                          "--metadata pagetitle=Гавань");
            writeByPandoc(folder / "Рассказ о гавани, DocBook.xml", "docbook4", harbourText("DocBook"));
            writePdf(folder / "Рассказ о гавани, PDF.pdf", harbourText("PDF"));
            return 0;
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
  return {daisyBook("Чтение/Книги DAISY/Сказки северного леса", first),
          daisyBook("Чтение/Книги DAISY/Путешествие по Волге", second), talkingBooks(), documents()};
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
