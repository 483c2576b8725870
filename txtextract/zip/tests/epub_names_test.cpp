// The tag scanner's attribute rule and the mapping of package hrefs to entry names.
#include "txtextract/zip/epub_package.h"
#include "txtextract/zip/xml_tag.h"

#include <gtest/gtest.h>

// Checks that an attribute is found only by its full name and a quoted value, whatever blanks
// surround the equals sign, and that its entities are decoded.
TEST(TxtExtractEpubNames, AttributesAreMatchedByWholeName)
{
  // The value is compared only when the attribute is expected to be found, so the empty ones below
  // are placeholders.
  struct Case {
    const char* tag;
    const char* name;
    bool found;
    const char* value;
  };
  // The near misses matter most: "id" must not match inside a value, as the tail of "data-id" or
  // "xml:id", or as the element's own name. An unknown entity stays as written.
  const Case cases[] = {
      {"<item id=\"a\" href=\"b\"/>", "href", true, "b"},
      {"<item href=\"chapter_id.xhtml\" id=\"c\">", "id", true, "c"},
      {"<item data-id=\"x\" xml:id=\"y\">", "id", false, ""},
      {"<item id = 'a\"b' >", "id", true, "a\"b"},
      {"<item\tid\n=\n\"a\"/>", "id", true, "a"},
      {"<item href=\"a&amp;b&#x20;c&#32;d&lt;&unknown;\"/>", "href", true, "a&b c d<&unknown;"},
      {"<item checked id=\"a\">", "id", true, "a"},
      {"<item id=\"unclosed>", "id", false, ""},
      {"<item id=unquoted>", "id", false, ""},
      {"<id id=\"x\">", "id", true, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string value;
    EXPECT_EQ(xml_tag_attribute(c.tag, c.name, value), c.found);
    if (c.found) {
      EXPECT_EQ(value, c.value);
    }
  }
  EXPECT_EQ(xml_tag_local_name("<opf:itemref idref=\"a\"/>"), "itemref");
  EXPECT_EQ(xml_tag_local_name("</opf:spine>"), "spine");
  // A declaration has no local name, so it cannot be mistaken for an element the package reader
  // looks for.
  EXPECT_EQ(xml_tag_local_name("<?xml version=\"1.0\"?>"), "");
}

// An empty expected entry means that the href is refused.
TEST(TxtExtractEpubNames, HrefsBecomeEntryNamesInsideTheArchive)
{
  struct Case {
    const char* package;
    const char* href;
    const char* entry;
  };
  // The package's folder is put before a relative href and left out for one that starts with a
  // slash. The escapes give raw UTF-8 bytes: "%D0%90%20b" becomes D0 90, a space and "b".
  const Case cases[] = {
      {"content.opf", "ch1.xhtml", "ch1.xhtml"},
      {"/content.opf", "ch1.xhtml", "ch1.xhtml"},
      {"OEBPS/content.opf", "Text/ch1.xhtml#p1", "OEBPS/Text/ch1.xhtml"},
      {"OEBPS/content.opf", "./Text/%D0%90%20b.xhtml", "OEBPS/Text/\xD0\x90 b.xhtml"},
      {"OEBPS/book/content.opf", "../Text/ch1.xhtml", "OEBPS/Text/ch1.xhtml"},
      {"OEBPS/content.opf", "/Text/ch1.xhtml", "Text/ch1.xhtml"},
      {"OEBPS/content.opf", "100%.xhtml", "OEBPS/100%.xhtml"},
      {"OEBPS/content.opf", "../../ch1.xhtml", ""},
      {"OEBPS/content.opf", "http://example.org/ch1.xhtml", ""},
      {"OEBPS/content.opf", "#only", ""},
      {"OEBPS/content.opf", "a%00b.xhtml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    EXPECT_EQ(epub_entry_name(c.package, c.href), c.entry);
  }
}
