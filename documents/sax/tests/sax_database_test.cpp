// The FB2, ODT and EPUB converters when their database cannot be made: a converter error,
// whatever the document.
#include "documents/convrows/tests/converter_fixture.h"

#include "testsupport/cZipMaker.h"

#include <gtest/gtest.h>

#include <string>

using namespace converter_test;

namespace {

class cFb2OdtEpubDatabaseTest : public cConverterTest {};

// Each document is converted twice, first to a usable database path and then to one in a folder
// that does not exist. The 0 of the first run shows that the document itself converts, so the 3 of
// the second can only come from the database.
TEST_F(cFb2OdtEpubDatabaseTest, ADatabaseThatCannotBeCreatedIsAConverterError)
{
  const std::string chapter = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Глава.</p></body></html>";
  cZipMaker()
      .addStored("mimetype", "application/vnd.oasis.opendocument.text")
      .add("content.xml", "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                          "<text:p>Текст.</text:p></office:text></office:body></office:document-content>")
      .write(m_root.hostPath("/External Card/doc.odt"));
  // The chapter is reached in steps: the container names a.opf, the spine there refers to item c,
  // and the manifest resolves c to c.xhtml. A break in that chain would fail the first conversion
  // below.
  cZipMaker()
      .addStored("mimetype", "application/epub+zip")
      .add("META-INF/container.xml", "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                                     "<rootfile full-path=\"a.opf\"/></rootfiles></container>")
      .add("a.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest><item id=\"c\" href=\"c.xhtml\" "
                    "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c\"/></spine></package>")
      .add("c.xhtml", chapter)
      .write(m_root.hostPath("/External Card/book.epub"));
  const std::string fb2 = writeDocument("book.fb2", "<FictionBook><body><p>Текст.</p></body></FictionBook>");

  const char* const unwritable = "/Internal Card/RUNTIME/NO SUCH FOLDER/doc.db";
  for (const std::string& source :
       {fb2, std::string("/External Card/doc.odt"), std::string("/External Card/book.epub")}) {
    // A new navigator for each source keeps one format's conversion from influencing the next.
    cDocDbNavigator navigator(2100);
    EXPECT_EQ(navigator.convert(source, kDbPath, 0, nullptr, nullptr, 0), 0) << source;
    EXPECT_EQ(navigator.convert(source, unwritable, 0, nullptr, nullptr, 0), 3) << source;
    // The failed run must not leave a file behind at the path either.
    EXPECT_FALSE(m_root.exists(unwritable)) << source;
  }
}

}  // namespace
