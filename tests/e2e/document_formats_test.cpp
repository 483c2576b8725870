// The text-document mode on documents made by other programs: one Russian text written by
// pandoc as DOCX, RTF, EPUB, FB2, ODT, HTML and DocBook XML, by a Word 97 writer as DOC and drawn
// by cairo as PDF is converted at the first Play and read from its first sentence; sentence and
// paragraph steps move through it and Stop keeps the place across a restart. A damaged DOCX, an
// ODT of another kind, an encrypted PDF and a Stop during a long EPUB each end as the reader
// says they do.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/cCompoundFileMaker.h"
#include "testsupport/cZipMaker.h"
#include "testsupport/font_caches_release.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/pandoc_write.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace e2e_steps;

const std::string kFolder = "/External Card/Документы";
const std::string kConverted = "/Internal Card/RUNTIME/CONVERTED";
const std::string kWord = "Абзац";
constexpr int kParagraphs = 4;
constexpr int kSentences = 5;
const std::string kUnsupportedPdf = "Неподдерживаемый формат файла пи ди эф";

// "Абзац P, предложение S: ..." — long enough to be still sounding when a key pressed on
// hearing it arrives, and telling by itself where it stands.
std::string sentence(int paragraph, int number)
{
  return kWord + " " + std::to_string(paragraph) + ", предложение " + std::to_string(number) +
         ": мы читаем длинную книгу о синем море, больших кораблях и смелых капитанах.";
}

// The text as paragraphs of sentences.
std::vector<std::vector<std::string>> paragraphs(int count = kParagraphs, int sentences = kSentences)
{
  std::vector<std::vector<std::string>> text(static_cast<size_t>(count));
  for (int p = 1; p <= count; ++p)
    for (int s = 1; s <= sentences; ++s) text[static_cast<size_t>(p - 1)].push_back(sentence(p, s));
  return text;
}

std::string joined(const std::vector<std::string>& sentences)
{
  std::string text;
  for (const std::string& s : sentences) text += (text.empty() ? "" : " ") + s;
  return text;
}

std::string markdown()
{
  std::string text;
  for (const auto& paragraph : paragraphs()) text += joined(paragraph) + "\n\n";
  return text;
}

// Pages drawn as a PDF writer lays them out: a sentence a line, paragraphs with an indented
// first line and set apart by a blank line; DejaVu Sans, which cairo embeds as a subset with
// its Unicode map, as PDF writers do.
bool drawPdf(const std::vector<std::vector<std::string>>& text, const std::string& hostPath)
{
  constexpr double kWidth = 842, kHeight = 595, kMargin = 50, kLine = 14;
  cairo_surface_t* surface = cairo_pdf_surface_create(hostPath.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  double y = kMargin;
  for (const auto& paragraph : text) {
    for (size_t i = 0; i < paragraph.size(); ++i) {
      if (y > kHeight - kMargin) {
        cairo_show_page(cr);
        y = kMargin;
      }
      cairo_move_to(cr, i == 0 ? kMargin + 20 : kMargin, y);
      cairo_show_text(cr, paragraph[i].c_str());
      y += kLine;
    }
    y += 2 * kLine;
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // cairo and fontconfig keep the font and the configuration they looked up in caches that the
  // leak checker sees as lost at exit; nothing else in this process uses them.
  cairo_debug_reset_static_data();
  fontconfig_release_after_drawing();
  return ok;
}

// A Word 97 document: the paragraphs in one 16-bit piece, each ended by a paragraph mark.
std::string wordDocument()
{
  std::u16string text;
  for (const auto& paragraph : paragraphs()) text += utf16Of(joined(paragraph)) + u"\r";
  cCompoundFileMaker maker(3);
  maker.addWordDocument({{text, false}}, {.table1 = true});
  return maker.build();
}

// One way of writing the text to a host path; false when the writer failed.
struct sFormat {
  const char* label;
  const char* extension;
  std::function<bool(const std::string& hostPath)> write;
  int encoding;  // stored for the document: its format code + 128
};

std::function<bool(const std::string&)> byPandoc(const char* format, const char* extra = "")
{
  return [format, extra](const std::string& hostPath) {
    std::string error;
    const bool ok = pandoc_write(markdown(), format, hostPath, extra, &error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  };
}

const std::vector<sFormat>& formats()
{
  static const std::vector<sFormat> all = {
      {"Doc", "doc", [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << wordDocument();
         return fs::file_size(path) > 0;
       }, 131},
      {"Docx", "docx", byPandoc("docx"), 137},
      {"Rtf", "rtf", byPandoc("rtf"), 130},
      {"Epub", "epub", byPandoc("epub"), 136},
      {"Fb2", "fb2", byPandoc("fb2"), 132},
      {"Odt", "odt", byPandoc("odt"), 138},
      {"Html", "html", byPandoc("html", "--metadata pagetitle=Море"), 134},
      {"Pdf", "pdf", [](const std::string& path) { return drawPdf(paragraphs(), path); }, 139},
      {"Xml", "xml", byPandoc("docbook4"), 135},
  };
  return all;
}

// (paragraph, sentence) of a sentence of the text heard in `line`; none for any other line.
std::optional<std::pair<int, int>> labelOf(const std::string& line)
{
  const auto text = spokenText(line);
  if (!text || text->rfind(kWord + " ", 0) != 0) return std::nullopt;
  const std::string marker = ", предложение ";
  const size_t comma = text->find(marker);
  if (comma == std::string::npos) return std::nullopt;
  try {
    return std::make_pair(std::stoi(text->substr(kWord.size() + 1)), std::stoi(text->substr(comma + marker.size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int ordinal(std::pair<int, int> label) { return (label.first - 1) * kSentences + label.second; }

// Runs a program to its end; whether it ended with 0.
bool runTool(std::vector<std::string> arguments)
{
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DocumentFormats : public ::testing::Test {
protected:
  void startAtLevel(int level, unsigned timeScale = 4)
  {
    m_vocamor.setTimeScale(timeScale);
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 3}, {"doc_pass_by", level}}, "MSGID_MODE_SYNTH"));
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  // Writes the text in `format` into the documents folder of the card as `name`.
  void writeDocument(const sFormat& format, const std::string& name)
  {
    const std::string hostPath = m_vocamor.root.hostPath(kFolder + "/" + name);
    fs::create_directories(fs::path(hostPath).parent_path());
    ASSERT_TRUE(format.write(hostPath)) << format.label;
  }

  // A restart through the switch-off question (exit code 2), then the card again.
  void restart()
  {
    ASSERT_TRUE(m_vocamor.restartBySwitchOff());
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  std::string nextText(std::chrono::milliseconds bound = std::chrono::seconds(20))
  {
    return m_vocamor.nextSpokenText(bound);
  }

  // The next sentence of the text heard; fails the test when another text comes first.
  std::pair<int, int> nextSentence()
  {
    const std::string line = nextText();
    const auto label = labelOf(line);
    if (!label) {
      ADD_FAILURE() << "heard \"" << line << "\" where a sentence \"" << kWord << " ...\" was expected";
      return {-1, -1};
    }
    return *label;
  }

  // Waits for `announcement` and returns the last sentence heard before it ({-1, -1} when it
  // did not come).
  std::pair<int, int> lastSentenceBefore(const std::string& announcement, std::pair<int, int> last)
  {
    for (;;) {
      const std::string line = m_vocamor.nextSpoken();
      if (line.empty()) {
        ADD_FAILURE() << announcement << " not heard";
        return {-1, -1};
      }
      if (line.rfind(announcement, 0) == 0) return last;
      if (const auto label = labelOf(line)) last = *label;
    }
  }

  bool consumedSince(size_t from, const std::string& prefix) const
  {
    const auto& lines = m_vocamor.transcript.consumed();
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }

  // Waits until the query on books2.db prints `expected` first; what it printed last.
  std::string waitForQuery(const std::string& sql, const std::string& expected)
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    for (;;) {
      const std::string line = firstLine(m_vocamor.query(sql));
      if (line == expected || std::chrono::steady_clock::now() >= deadline) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::vector<std::string> convertedFiles() const
  {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_vocamor.root.hostPath(kConverted), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Waits until no converted database is left (a failed conversion deletes its file after it
  // has said so); whether that came within the bound.
  bool waitNoConvertedFiles()
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (!convertedFiles().empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  cVocamorProcess m_vocamor;
};

class EachFormat : public DocumentFormats, public ::testing::WithParamInterface<sFormat> {};

}  // namespace

TEST_P(EachFormat, IsConvertedReadFromItsFirstSentenceSteppedThroughAndResumedAfterARestart)
{
  const sFormat& format = GetParam();
  const std::string name = std::string("Море.") + format.extension;
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  ASSERT_NO_FATAL_FAILURE(writeDocument(format, name));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  ASSERT_EQ(nextSentence(), std::make_pair(1, 1));
  ASSERT_EQ(nextSentence(), std::make_pair(1, 2));
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT encoding FROM docparams")), std::to_string(format.encoding));

  // A sentence on, then one back.
  ASSERT_TRUE(m_vocamor.tap("right"));
  auto at = lastSentenceBefore("MSGID_NEXT_SENTENCE", {1, 2});
  auto heard = nextSentence();
  EXPECT_EQ(ordinal(heard), ordinal(at) + 1) << at.first << "/" << at.second << " -> " << heard.first << "/" << heard.second;
  ASSERT_TRUE(m_vocamor.tap("left"));
  at = lastSentenceBefore("MSGID_PREV_SENTENCE", heard);
  heard = nextSentence();
  EXPECT_EQ(ordinal(heard), ordinal(at) - 1) << at.first << "/" << at.second << " -> " << heard.first << "/" << heard.second;

  // The next paragraph begins with its first sentence; back is the paragraph before.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PARAGRAPH"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  at = lastSentenceBefore("MSGID_NEXT_PARAGRAPH", heard);
  ASSERT_GE(at.first, 1);
  ASSERT_LT(at.first, kParagraphs);
  EXPECT_EQ(nextSentence(), std::make_pair(at.first + 1, 1));
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PREV_PARAGRAPH"), "");
  EXPECT_EQ(nextSentence(), std::make_pair(at.first, 1));

  // Stop keeps the sentence being read; a new run of the program reads on from it without
  // converting again.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  const auto stoppedAt = lastSentenceBefore("MSGID_STOP", {at.first, 1});
  EXPECT_EQ(waitForQuery("SELECT count(*) FROM last_played_doc WHERE path LIKE '%" + name + "'", "1"), "1");
  const std::vector<std::string> converted = convertedFiles();
  EXPECT_EQ(converted.size(), 1u);

  ASSERT_NO_FATAL_FAILURE(restart());
  const size_t from = m_vocamor.transcript.consumed().size();
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(nextSentence(), stoppedAt);
  EXPECT_FALSE(consumedSince(from, "MSGID_ENC_WAIT"));
  EXPECT_EQ(convertedFiles(), converted);
}

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::ValuesIn(formats()),
                         [](const ::testing::TestParamInfo<sFormat>& info) { return std::string(info.param.label); });

TEST_F(DocumentFormats, ACardOfEveryFormatIsReadDocumentAfterDocumentEachFromItsFirstSentence)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(2, 8));
  // Numbered so that the folder's order is the table's.
  std::vector<std::string> names;
  for (const sFormat& format : formats()) {
    names.push_back((names.size() < 9 ? "0" : "") + std::to_string(names.size() + 1) + " Море." + format.extension);
    ASSERT_NO_FATAL_FAILURE(writeDocument(format, names.back()));
  }

  ASSERT_TRUE(m_vocamor.tap("play"));
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(m_vocamor.tap("right"));
    }
    ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "") << names[i];
    ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "") << names[i];
    EXPECT_EQ(nextSentence(), std::make_pair(1, 1)) << names[i];
  }
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  // Each file is a document of its own.
  EXPECT_EQ(convertedFiles().size(), names.size());
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(DISTINCT encoding) FROM docparams")), "9");
}

TEST_F(DocumentFormats, ADamagedDocxIsAConversionErrorThatLeavesNoDatabaseAndIsTriedAgainAtTheNextPlay)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  const sFormat& docx = formats()[1];
  ASSERT_NO_FATAL_FAILURE(writeDocument(docx, "Обрыв.docx"));
  // Cut off as an interrupted copy leaves it: the zip directory at its end is gone.
  const std::string hostPath = m_vocamor.root.hostPath(kFolder + "/Обрыв.docx");
  fs::resize_file(hostPath, fs::file_size(hostPath) / 2);

  for (int attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "") << attempt;
    ASSERT_NE(m_vocamor.spoken("MSGID_CONVERSION_ERROR", std::chrono::seconds(30)), "") << attempt;
    EXPECT_TRUE(waitNoConvertedFiles()) << convertedFiles().front();
    EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE converted_size > 0")), "0");
  }
}

TEST_F(DocumentFormats, AnOdtOfAnotherKindIsAnUnknownFormatNamedByItsPath)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  // A spreadsheet renamed .odt: a sound container, but not a text document.
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
      "<office:body><office:text><text:p>" + sentence(1, 1) + "</text:p></office:text></office:body>"
      "</office:document-content>";
  cZipMaker zip;
  zip.addStored("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
      .add("META-INF/manifest.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
           "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
           "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
           "</manifest:manifest>")
      .add("content.xml", content);
  fs::create_directories(m_vocamor.root.hostPath(kFolder));
  ASSERT_TRUE(zip.write(m_vocamor.root.hostPath(kFolder + "/Таблица.odt")));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_FILE_FORMAT_UNKN", std::chrono::seconds(30)), "");
  const std::string path = nextText();
  EXPECT_NE(path.find("Таблица.odt"), std::string::npos) << path;
  EXPECT_TRUE(waitNoConvertedFiles()) << convertedFiles().front();
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE converted_size > 0")), "0");
}

TEST_F(DocumentFormats, AnEncryptedPdfReadsAsUnsupported)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  fs::create_directories(m_vocamor.root.hostPath(kFolder));
  const std::string plain = m_vocamor.root.hostPath("/External Card/plain.pdf");
  ASSERT_TRUE(drawPdf(paragraphs(), plain));
  // Opened only with the user password: what a reader without it cannot read.
  ASSERT_TRUE(runTool({"qpdf", "--encrypt", "u", "o", "256", "--", plain,
                       m_vocamor.root.hostPath(kFolder + "/Закрытый.pdf")}));
  fs::remove(plain);

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  EXPECT_EQ(spokenText(nextText()), kUnsupportedPdf);
  EXPECT_EQ(convertedFiles().size(), 1u);
  // Nothing of the text leaked past the encryption.
  for (const std::string& line : m_vocamor.transcript.consumed()) EXPECT_FALSE(labelOf(line)) << line;
}

TEST_F(DocumentFormats, StopDuringALongEpubCancelsItAndStoresNothing)
{
  // About 3 MB of text in 30 chapters, zipped as EPUB writers do: still converting when Stop
  // arrives. Made here rather than by pandoc, which takes half a minute for it.
  const std::string xhtmlHead =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
      "<head><title>Море</title></head><body>\n";
  std::string manifest, spine;
  cZipMaker zip;
  zip.addStored("mimetype", "application/epub+zip")
      .add("META-INF/container.xml",
           "<?xml version=\"1.0\"?><container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
           "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
  for (int chapter = 1; chapter <= 30; ++chapter) {
    std::string body = xhtmlHead + "<h1>Глава " + std::to_string(chapter) + "</h1>\n";
    for (const auto& paragraph : paragraphs(100, 5)) body += "<p>" + joined(paragraph) + "</p>\n";
    const std::string id = "ch" + std::to_string(chapter);
    zip.add("OEBPS/" + id + ".xhtml", body + "</body></html>\n");
    manifest += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
  }
  zip.add("OEBPS/content.opf",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"2.0\" unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
          "<dc:title>Море</dc:title><dc:identifier id=\"id\">sea</dc:identifier><dc:language>ru</dc:language>"
          "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>");
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7, 8));
  fs::create_directories(m_vocamor.root.hostPath(kFolder));
  ASSERT_TRUE(zip.write(m_vocamor.root.hostPath(kFolder + "/Большая.epub")));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CANCELLED_1", std::chrono::seconds(60)), "");
  EXPECT_TRUE(waitNoConvertedFiles()) << convertedFiles().front();
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE converted_size > 0")), "0");
  EXPECT_FALSE(consumedSince(0, "MSGID_SUCCESSFULLY"));
}
