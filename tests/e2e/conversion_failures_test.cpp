// Conversions that cannot succeed, as a reader meets them in the text-document and DAISY
// modes: a document libxml2 rejects (an entity bomb, an empty file), an ODT whose content
// cannot be read (an empty file, a zip bomb), a card that fills up while a document or a
// book's navigation is converted, and an EPUB of ten thousand chapters whose progress must
// follow the work. Each failure is said as what it is, the mode stays, memory stays bounded,
// books2.db stays whole and Stop is answered.
#include "documents/ODT/tests/inflating_zip.h"
#include "documents/front/tests/small_card.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/cZipMaker.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace conversion_failures_test {
namespace {

using namespace e2e_steps;

const std::string kFolder = "/External Card/Документы";
constexpr const char* kOdtMimetype = "application/vnd.oasis.opendocument.text";

// The peak resident memory of the vocamor this test started, in KiB; none when not found.
std::optional<uint64_t> vocamorPeakKb()
{
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(vocamor)") == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != ::getpid()) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string field; std::getline(status, field);)
      if (field.rfind("VmHWM:", 0) == 0) return std::stoull(field.substr(6));
  }
  return std::nullopt;
}

// An entity-expansion bomb ("billion laughs") in a DocBook document.
std::string billionLaughs()
{
  std::string out =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"x.dtd\" [\n"
      "<!ENTITY lol0 \"lol\">\n";
  for (int level = 1; level <= 10; ++level) {
    out += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) out += "&lol" + std::to_string(level - 1) + ";";
    out += "\">\n";
  }
  return out + "]>\n<article><para>&lol10;</para></article>\n";
}

class ConversionFailures : public ::testing::Test {
protected:
  void startInTextMode()
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 3}, {"doc_pass_by", 2}}, "MSGID_MODE_SYNTH"));
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  std::string hostPath(const std::string& name) { return m_vocamor.root.hostPath(kFolder + "/" + name); }

  void writeFile(const std::string& name, const std::string& bytes)
  {
    fs::create_directories(m_vocamor.root.hostPath(kFolder));
    std::ofstream(hostPath(name), std::ios::binary) << bytes;
  }

  // Play converts the only document of the folder, which fails with the conversion error:
  // never a success, an unknown format or the error text read as the document; then Stop is
  // answered in the same mode, and Play tries again in it.
  void expectConversionError()
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
    const std::vector<std::string> heard = heardUntil("MSGID_CONVERSION_ERROR");
    for (const std::string& line : heard) {
      EXPECT_EQ(line.find("MSGID_SUCCESSFULLY"), std::string::npos) << line;
      EXPECT_EQ(line.find("MSGID_FILE_FORMAT_UNKN"), std::string::npos) << line;
      EXPECT_EQ(line.rfind("text ", 0), std::string::npos) << line;
    }
    expectModeKept("MSGID_MODE_SYNTH");
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_CONVERSION_ERROR", kLong), "");
  }

  // The lines said up to and including the first that holds `text`; fails when it is not said.
  std::vector<std::string> heardUntil(const std::string& text)
  {
    std::vector<std::string> heard;
    for (;;) {
      const std::string line = m_vocamor.nextSpoken(kLong);
      if (line.empty()) {
        ADD_FAILURE() << text << " not said";
        return heard;
      }
      heard.push_back(line);
      if (line.find(text) != std::string::npos) return heard;
    }
  }

  // Stop is answered in the mode: standby names the same mode, and no other mode is entered.
  void expectModeKept(const std::string& mode)
  {
    ASSERT_TRUE(m_vocamor.tap("stop"));
    const std::vector<std::string> heard = heardUntil(mode);
    for (const std::string& line : heard) EXPECT_EQ(line.find("MSGID_MODE_"), line.find(mode)) << line;
  }

  void expectDatabaseWhole()
  {
    EXPECT_EQ(firstLine(m_vocamor.query("PRAGMA integrity_check")), "ok");
  }

  // Makes the device root's folder a small card of its own for this test (skipped where the
  // test may not mount).
  void useSmallCard(const std::string& devicePath)
  {
    m_card = m_vocamor.root.hostPath(devicePath);
    const ::testing::AssertionResult made = small_card::makeSmallCard(m_card, 64u << 20);
    if (!made) GTEST_SKIP() << made.message();
    m_mounted = true;
  }

  void TearDown() override
  {
    if (m_mounted) small_card::releaseCard(m_card);
  }

  cVocamorProcess m_vocamor;
  std::string m_card;
  bool m_mounted = false;
};

TEST_F(ConversionFailures, AnXmlDocumentThatLibxml2RejectsIsAConversionError)
{
  startInTextMode();
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"Бомба.xml", billionLaughs()},
                                    std::pair<std::string, std::string>{"Пусто.xml", ""}}) {
    SCOPED_TRACE(name);
    fs::remove_all(m_vocamor.root.hostPath(kFolder));
    writeFile(name, bytes);
    ASSERT_NO_FATAL_FAILURE(expectConversionError());
    expectModeKept("MSGID_MODE_SYNTH");
  }
  const std::optional<uint64_t> peak = vocamorPeakKb();
  ASSERT_TRUE(peak.has_value());
  EXPECT_LT(*peak, 512u * 1024) << "KiB";
  expectDatabaseWhole();
}

TEST_F(ConversionFailures, AnOdtWhoseContentCannotBeReadIsAConversionError)
{
  startInTextMode();
  std::string block;
  while (block.size() < (1u << 20) - 100) block += "<text:p>Строка за строкой, страница за страницей.</text:p>";
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
  const std::string tail = "</office:text></office:body></office:document-content>";
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"Пусто.odt", [&](const std::string& name) { writeFile(name, ""); }},
      // 1 GiB of paragraphs in a few megabytes of archive.
      {"Бомба.odt",
       [&](const std::string& name) {
         fs::create_directories(m_vocamor.root.hostPath(kFolder));
         ASSERT_TRUE(inflating_zip::write(hostPath(name), {{"mimetype", kOdtMimetype}}, "content.xml", head, block,
                                          1024, tail));
       }},
  };
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(m_vocamor.root.hostPath(kFolder));
    write(name);
    ASSERT_NO_FATAL_FAILURE(expectConversionError());
    expectModeKept("MSGID_MODE_SYNTH");
  }
  const std::optional<uint64_t> peak = vocamorPeakKb();
  ASSERT_TRUE(peak.has_value());
  EXPECT_LT(*peak, 1024u * 1024) << "KiB";
  expectDatabaseWhole();
}

// A book split into ten thousand tiny chapters converts in little time, and what the progress
// says follows the chapters read: it rises, and is never stuck at 0 per cent.
TEST_F(ConversionFailures, AnEpubOfTenThousandChaptersConvertsWithProgressThatFollowsTheWork)
{
  constexpr int kChapters = 10000;
  m_vocamor.setTimeScale(20);
  startInTextMode();
  std::string manifest;
  std::string spine;
  for (int i = 0; i < kChapters; ++i) {
    const std::string id = "c" + std::to_string(i);
    manifest += "<item id=\"" + id + "\" href=\"Text/" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
  }
  cZipMaker zip;
  zip.addStored("mimetype", "application/epub+zip")
      .add("META-INF/container.xml",
           "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
           "</rootfiles></container>")
      .add("OEBPS/content.opf",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
           "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Стихи</dc:title>"
           "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>");
  for (int i = 0; i < kChapters; ++i)
    zip.add("OEBPS/Text/c" + std::to_string(i) + ".xhtml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
            "</title></head><body><p>Стих номер " + std::to_string(i + 1) + ".</p></body></html>");
  fs::create_directories(m_vocamor.root.hostPath(kFolder));
  ASSERT_TRUE(zip.write(hostPath("Стихи.epub")));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  // The progress is said as numbers ("MSGID_70", "MSGID_3") followed by a percent word.
  std::vector<int> percents;
  int number = 0;
  static const std::regex kNumber("^MSGID_([0-9]+) ");
  for (const std::string& line : heardUntil("MSGID_SUCCESSFULLY")) {
    std::smatch match;
    if (std::regex_search(line, match, kNumber)) {
      number += std::stoi(match[1].str());
    } else if (line.rfind("MSGID_PERCENT", 0) == 0) {
      percents.push_back(number);
      number = 0;
    }
  }
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ::testing::PrintToString(percents);
  EXPECT_GT(percents.back(), 0) << ::testing::PrintToString(percents);
  EXPECT_EQ(m_vocamor.nextSpokenText(), "text Стих номер 1.");
  expectDatabaseWhole();
}

// A document whose sentences do not fit on the internal card: the space query still tells
// room enough (as when another writer takes it during the conversion), and SQLite's writes
// find the card full.
TEST_F(ConversionFailures, AFullInternalCardDuringADocumentConversionIsSaidAndTheModeStays)
{
  m_vocamor.setEnvironment("VOCAMOR_INTERNAL_FREE_BYTES", std::to_string(8ull << 30));
  ASSERT_NO_FATAL_FAILURE(useSmallCard("/Internal Card"));
  if (IsSkipped()) return;
  startInTextMode();
  std::string text;
  for (int i = 0; text.size() < (6u << 20); ++i)
    text += "Абзац " + std::to_string(i) + ": мы читаем длинную книгу о синем море, больших кораблях и смелых капитанах.\r\n";
  writeFile("Море.txt", text);
  ASSERT_TRUE(small_card::fillCard(m_card, 2u << 20));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  const std::vector<std::string> heard = heardUntil("MSGID_CONVERSION_ERROR");
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[heard.size() - 2].rfind("MSGID_LOW_CARD_SPACE", 0), 0u) << heard[heard.size() - 2];
  for (const std::string& line : heard) EXPECT_EQ(line.find("MSGID_DB_ERROR"), std::string::npos) << line;
  expectModeKept("MSGID_MODE_SYNTH");
  expectDatabaseWhole();
  EXPECT_FALSE(fs::exists(m_vocamor.root.hostPath("/Internal Card/RUNTIME/CONVERTED")) &&
               !fs::is_empty(m_vocamor.root.hostPath("/Internal Card/RUNTIME/CONVERTED")));
}

// A DAISY book whose card has no room for its navigation file: the card is said to be full,
// the mode stays (in navigation, the book still there), and once room is made Play converts
// and plays the book.
TEST_F(ConversionFailures, AFullExternalCardDuringADaisyConversionIsSaidAndTheModeStays)
{
  ASSERT_NO_FATAL_FAILURE(useSmallCard("/External Card"));
  if (IsSkipped()) return;
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 4}}, "MSGID_MODE_DAISY"));
  cDaisyBookMaker::Options options;
  options.title = "Sea stories";
  options.author = "Ivan Petrov";
  options.clips = 400;
  options.clipMs = 60000;
  options.audioFiles = 1;
  const cDaisyBookMaker::Book book = cDaisyBookMaker::write(m_vocamor.root.hostPath("/External Card/Books/b1"), options);
  ASSERT_TRUE(small_card::fillCard(m_card, 0));
  ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PREPARE"), "");
  const std::vector<std::string> heard = heardUntil("MSGID_CONVERSION_ERROR");
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[heard.size() - 2].rfind("MSGID_LOW_CARD_SPACE", 0), 0u) << heard[heard.size() - 2];
  ASSERT_NE(m_vocamor.spoken("MSGID_FILE"), "");
  // The mode stays, in navigation at the card: no "no DAISY books", no other mode.
  for (const std::string& line : heardUntil("MSGID_CHOOSE_CARD ")) {
    EXPECT_EQ(line.find("MSGID_DAISY_BOOKS_NF"), std::string::npos) << line;
    EXPECT_EQ(line.find("MSGID_MODE_"), std::string::npos) << line;
  }
  fs::remove(m_card + "/filler.bin");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PREPARE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken("file /External Card/Books/b1/" + book.audioFiles.at(0)), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  expectDatabaseWhole();
}

}  // namespace
}  // namespace conversion_failures_test
