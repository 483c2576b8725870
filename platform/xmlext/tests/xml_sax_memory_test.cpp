/*
 * Drives xmlSAXUserParseMemory2 with generated documents and checks what reaches the handler, what
 * the progress callback is told and what is returned. A Collector is both the source of the
 * handler and the user data, so the SAX callbacks and the progress callback write into the same
 * object, which the tests read once the parse has returned. The generated list holds one element
 * more than its items, the root, which the expected counts rely on. The last test changes
 * libxml2's process-wide defaults and must put them back before later parses.
 */
#include "platform/xmlext/xml_sax_memory.h"

#include <libxml/entities.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts elements and collects text; answers `progressAnswer` to every progress call.
struct Collector {
  int elements = 0;
  std::string text;
  std::vector<std::pair<long, long>> progress;
  int progressAnswer = 0;

  // Valid only while the user data is a Collector, as parse() ensures by passing `this`.
  static Collector& of(void* user) { return *static_cast<Collector*>(user); }

  static void start(void* user, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                    const xmlChar**)
  {
    ++of(user).elements;
  }
  static void characters(void* user, const xmlChar* chars, int length)
  {
    // The characters are not null-terminated and one text may arrive in several calls, so each
    // piece is appended by its length.
    of(user).text.append(reinterpret_cast<const char*>(chars), length);
  }
  // Finds only XML's built-in names such as amp; a name the document declares itself gives null,
  // so its text cannot come from here.
  static xmlEntityPtr entity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
  static int onProgress(long parsed, long total, void* user)
  {
    // Recorded before answering, so the call that abandons a parse is counted too.
    of(user).progress.emplace_back(parsed, total);
    return of(user).progressAnswer;
  }

  xmlSAXHandler handler()
  {
    xmlSAXHandler sax;
    // Callbacks left null are skipped by libxml2.
    std::memset(&sax, 0, sizeof sax);
    sax.startElementNs = start;
    sax.characters = characters;
    sax.getEntity = entity;
    // Without this mark libxml2 treats the handler as SAX1 and never calls startElementNs, leaving
    // `elements` at 0.
    sax.initialized = XML_SAX2_MAGIC;
    return sax;
  }

  int parse(const std::string& document)
  {
    xmlSAXHandler sax = handler();
    return xmlSAXUserParseMemory2(&sax, this, document.data(), static_cast<int>(document.size()), onProgress);
  }
};

std::string bigDocument(size_t items)
{
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><list>";
  // Two-byte letters, so that chunk borders fall inside characters.
  for (size_t i = 0; i < items; ++i) document += "<i>Ёлка " + std::to_string(i) + "</i>";
  return document + "</list>";
}

}  // namespace

TEST(XmlSaxUserParseMemory2, FeedsTheTextInChunksAndReportsProgress)
{
  const size_t items = 20000;
  const std::string document = bigDocument(items);
  // Guards the test itself: with 64 KiB chunks, a text this long takes several feeds.
  ASSERT_GT(document.size(), 200000u);
  Collector collector;
  ASSERT_EQ(collector.parse(document), 0);
  EXPECT_EQ(collector.elements, static_cast<int>(items) + 1);
  // The first match must also be the end of the text, so nothing follows the last item.
  EXPECT_EQ(collector.text.find("Ёлка 19999"), collector.text.size() - std::strlen("Ёлка 19999"));

  // The first report comes after the 4 bytes used to detect the encoding, the next after a further
  // 65536.
  ASSERT_GE(collector.progress.size(), 3u);
  long before = 0;
  for (const auto& [parsed, total] : collector.progress) {
    EXPECT_GT(parsed, before);
    EXPECT_EQ(total, static_cast<long>(document.size()));
    before = parsed;
  }
  EXPECT_EQ(collector.progress.back().first, static_cast<long>(document.size()));
}

// Blank lines, spaces and UTF-8 byte-order marks before the declaration are passed over, and
// the progress still counts the whole text.
TEST(XmlSaxUserParseMemory2, PassesOverWhiteSpaceAndByteOrderMarksBeforeTheDocument)
{
  for (const std::string lead : {"\n", "\r\n\r\n  \t", "\xEF\xBB\xBF", "\n\xEF\xBB\xBF\n"}) {
    const std::string document = lead + bigDocument(3);
    Collector collector;
    EXPECT_EQ(collector.parse(document), 0) << lead.size();
    EXPECT_EQ(collector.elements, 4);
    ASSERT_FALSE(collector.progress.empty());
    // The last report equals the full size only because the skipped lead is added to the bytes
    // parsed.
    EXPECT_EQ(collector.progress.back(), std::make_pair(static_cast<long>(document.size()), static_cast<long>(document.size())));
  }
  Collector collector;
  // A letter is not skippable, so the declaration is no longer at the start and the parse must
  // fail.
  EXPECT_NE(collector.parse("x" + bigDocument(3)), 0);
}

TEST(XmlSaxUserParseMemory2, ReadsAUtf16DocumentAcrossChunkBorders)
{
  const std::string utf8 = bigDocument(8000);
  std::string utf16 = "\xFF\xFE";
  // The test's text is ASCII and Cyrillic only: every character is one UTF-16 unit.
  for (size_t i = 0; i < utf8.size();) {
    unsigned unit = static_cast<unsigned char>(utf8[i]);
    if (unit >= 0xC0) {
      // Joins a two-byte UTF-8 sequence: Ё is D0 81, so 0x10 << 6 | 0x01 gives 0x0401, written
      // below as 01 04.
      unit = ((unit & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      i += 2;
    } else {
      ++i;
    }
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  // The declaration names UTF-8, which libxml2 overrides by the signature as usual.
  Collector collector;
  EXPECT_EQ(collector.parse(utf16), 0);
  EXPECT_EQ(collector.elements, 8001);
  EXPECT_NE(collector.text.find("Ёлка 7999"), std::string::npos);
}

TEST(XmlSaxUserParseMemory2, ReportsErrorsAndAbandonedParses)
{
  Collector broken;
  EXPECT_GT(broken.parse("<a><b></a>"), 0);
  Collector empty;
  EXPECT_NE(empty.parse(""), 0);
  Collector tiny;
  // Shorter than the 4 detection bytes, so the chunk loop never runs and the closing call has to
  // find the error.
  EXPECT_NE(tiny.parse("<a"), 0);
  // A conversion failure stops libxml2 without marking the document ill-formed; it is no
  // complete document all the same.
  Collector unconvertible;
  EXPECT_NE(unconvertible.parse("<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<a><b>x</b><b>\xD0\xAD\xD0\xBF</b></a>"), 0);

  Collector abandoned;
  abandoned.progressAnswer = -1;
  EXPECT_EQ(abandoned.parse(bigDocument(20000)), -1);
  // The refusal answers the report on the first 4 bytes, so no chunk is fed afterwards.
  EXPECT_EQ(abandoned.progress.size(), 1u);
  EXPECT_LT(abandoned.elements, 20001);

  // Zero and positive answers go on.
  Collector goesOn;
  goesOn.progressAnswer = 1;
  EXPECT_EQ(goesOn.parse(bigDocument(100)), 0);

  Collector collector;
  xmlSAXHandler sax = collector.handler();
  EXPECT_EQ(xmlSAXUserParseMemory2(nullptr, &collector, "<a/>", 4, nullptr), -1);
  EXPECT_EQ(xmlSAXUserParseMemory2(&sax, &collector, nullptr, 4, nullptr), -1);
  EXPECT_EQ(xmlSAXUserParseMemory2(&sax, &collector, "<a/>", -4, nullptr), -1);
  // The whole document fits in the detection bytes; a null callback is allowed.
  EXPECT_EQ(xmlSAXUserParseMemory2(&sax, &collector, "<a/>", 4, nullptr), 0);
}

TEST(XmlSaxUserParseMemory2, LoadsNoDtdAndSubstitutesNoEntity)
{
  const std::filesystem::path secret =
      std::filesystem::temp_directory_path() / ("xmlext_secret_" + std::to_string(getpid()));
  // The temporary stream closes at the end of this statement, so the content is on disk before the
  // parse.
  std::ofstream(secret) << "SECRET-TEXT";
  const std::string document = "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file://" + secret.string() +
                               "\" [<!ENTITY e SYSTEM \"file://" + secret.string() +
                               "\"><!ENTITY i \"inner\">]><a>x&e;y&i;z&amp;</a>";
  // Switches on the defaults a new context inherits, so the test passes only if the parse clears
  // them for itself.
  xmlSubstituteEntitiesDefault(1);
  xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
  Collector collector;
  // The result is ignored: only the text that reached the handler matters here.
  collector.parse(document);
  xmlSubstituteEntitiesDefault(0);
  xmlLoadExtDtdDefaultValue = 0;
  std::filesystem::remove(secret);
  EXPECT_EQ(collector.text.find("SECRET"), std::string::npos) << collector.text;
  EXPECT_EQ(collector.text.find("inner"), std::string::npos) << collector.text;
}
