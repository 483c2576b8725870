// The text-document mode on books whose paragraphs hold links, written as the tools that make
// them write them: an EPUB 3 as Sigil and Calibre leave it, an ODT as LibreOffice saves it and
// an FB2 as the FictionBook editors do. A link's words are heard in their sentence, wherever
// it stands in it; a note reference is not heard, and the note's own text is heard where the
// format keeps it.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/cZipMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace link_text_test {
namespace {

using namespace e2e_steps;

// What each book says, in the order it is heard: the link's words in the middle, at the start
// and at the end of a sentence, a link whose words are in emphasis, and a sentence that ends
// with a note reference; then the note.
const std::vector<std::string> kHeard = {
    "Licensed under a Creative Commons license.",
    "Calibre is an e-book management tool.",
    "Read the user manual before the first start.",
    "Книга вышла в две тысячи шестом году.",
    "Сначала программа называлась иначе.",
};

// An EPUB 3 as Sigil saves it (OEBPS/Text, a nav document, an NCX for old readers), its
// chapter as Calibre's conversion leaves paragraphs: classes on everything, the note
// reference in a sup, the note in an aside of the same chapter.
cZipMaker sigilEpub()
{
  const std::string xhtmlHead =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"en\" "
      "xml:lang=\"en\">\n<head>\n  <title>Guide</title>\n"
      "  <link href=\"../Styles/stylesheet.css\" type=\"text/css\" rel=\"stylesheet\"/>\n</head>\n\n";
  cZipMaker zip;
  zip.addStored("mimetype", "application/epub+zip")
      .add("META-INF/container.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n    <rootfiles>\n        <rootfile "
           "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n   </rootfiles>\n"
           "</container>")
      .add("OEBPS/content.opf",
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package version=\"3.0\" unique-identifier=\"BookId\" "
           "xmlns=\"http://www.idpf.org/2007/opf\">\n  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:opf=\"http://www.idpf.org/2007/opf\">\n    <dc:identifier id=\"BookId\">urn:uuid:"
           "3c5a1e0e-8d2b-4c55-9a7e-0f5b2d9c1a11</dc:identifier>\n    <dc:language>en</dc:language>\n"
           "    <dc:title>Guide</dc:title>\n    <meta property=\"dcterms:modified\">2024-05-01T10:00:00Z</meta>\n"
           "    <meta name=\"Sigil version\" content=\"2.0.2\"/>\n  </metadata>\n  <manifest>\n"
           "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
           "    <item id=\"stylesheet.css\" href=\"Styles/stylesheet.css\" media-type=\"text/css\"/>\n"
           "    <item id=\"Section0001.xhtml\" href=\"Text/Section0001.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
           "    <item id=\"nav.xhtml\" href=\"Text/nav.xhtml\" media-type=\"application/xhtml+xml\" "
           "properties=\"nav\"/>\n  </manifest>\n  <spine toc=\"ncx\">\n"
           "    <itemref idref=\"Section0001.xhtml\"/>\n    <itemref idref=\"nav.xhtml\" linear=\"no\"/>\n"
           "  </spine>\n</package>")
      .add("OEBPS/Styles/stylesheet.css", "p.calibre1 { text-indent: 1.5em; }\n")
      .add("OEBPS/Text/Section0001.xhtml",
           xhtmlHead +
               "<body>\n  <h1 class=\"calibre2\" id=\"sigil_toc_id_1\">Guide</h1>\n\n"
               "  <p class=\"calibre1\">Licensed under a <a class=\"calibre3\" "
               "href=\"https://creativecommons.org/licenses/by/4.0/\">Creative Commons license</a>.</p>\n\n"
               "  <p class=\"calibre1\"><a href=\"https://calibre-ebook.com\">Calibre</a> is an e-book management "
               "tool. Read the <a href=\"manual.xhtml\"><em class=\"calibre4\">user</em> manual</a> before the "
               "first start.</p>\n\n"
               "  <p class=\"calibre1\">Книга вышла в две тысячи шестом году.<a epub:type=\"noteref\" href=\"#fn1\" "
               "id=\"fnref1\"><sup class=\"calibre5\">1</sup></a></p>\n\n"
               "  <aside epub:type=\"footnote\" id=\"fn1\">\n    <p class=\"calibre1\">Сначала программа называлась "
               "иначе.</p>\n  </aside>\n</body>\n</html>")
      .add("OEBPS/Text/nav.xhtml",
           xhtmlHead + "<body epub:type=\"frontmatter\">\n  <nav epub:type=\"toc\" id=\"toc\" role=\"doc-toc\">\n"
                       "    <h1>Contents</h1>\n    <ol>\n      <li><a href=\"Section0001.xhtml\">Guide</a></li>\n"
                       "    </ol>\n  </nav>\n</body>\n</html>")
      .add("OEBPS/toc.ncx",
           "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ncx version=\"2005-1\" "
           "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><head/><docTitle><text>Guide</text></docTitle><navMap>"
           "<navPoint id=\"navPoint1\"><navLabel><text>Guide</text></navLabel><content "
           "src=\"Text/Section0001.xhtml\"/></navPoint></navMap></ncx>");
  return zip;
}

// An ODT as LibreOffice Writer saves it: links as text:a with the link styles, a footnote as
// text:note inside the paragraph it belongs to, with its citation and its body.
cZipMaker libreOfficeOdt()
{
  const std::string namespaces =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
      "xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\" office:version=\"1.3\"";
  const std::string link = "text:style-name=\"Internet_20_link\" text:visited-style-name=\"Visited_20_Internet_20_Link\"";
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content " + namespaces +
      "><office:scripts/><office:font-face-decls><style:font-face style:name=\"Liberation Serif\" "
      "svg:font-family=\"&apos;Liberation Serif&apos;\" xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:"
      "svg-compatible:1.0\"/></office:font-face-decls><office:automatic-styles><style:style style:name=\"P1\" "
      "style:family=\"paragraph\" style:parent-style-name=\"Standard\"/><style:style style:name=\"T1\" "
      "style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/></style:style>"
      "</office:automatic-styles><office:body><office:text><text:sequence-decls><text:sequence-decl "
      "text:display-outline-level=\"0\" text:name=\"Illustration\"/></text:sequence-decls>"
      "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Guide</text:h>"
      "<text:p text:style-name=\"P1\">Licensed under a <text:a xlink:type=\"simple\" "
      "xlink:href=\"https://creativecommons.org/licenses/by/4.0/\" " + link +
      ">Creative Commons license</text:a>.</text:p>"
      "<text:p text:style-name=\"P1\"><text:a xlink:type=\"simple\" xlink:href=\"https://calibre-ebook.com/\" " +
      link + ">Calibre</text:a> is an e-book management tool. Read the <text:a xlink:type=\"simple\" "
             "xlink:href=\"https://manual.calibre-ebook.com/\" " + link +
      "><text:span text:style-name=\"T1\">user</text:span> manual</text:a> before the first start.</text:p>"
      "<text:p text:style-name=\"P1\">Книга вышла в две тысячи шестом году.<text:note text:id=\"ftn1\" "
      "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body><text:p "
      "text:style-name=\"Footnote\">Сначала программа называлась иначе.</text:p></text:note-body></text:note>"
      "</text:p></office:text></office:body></office:document-content>";
  cZipMaker zip;
  zip.addStored("mimetype", "application/vnd.oasis.opendocument.text")
      .add("content.xml", content)
      .add("styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles " + namespaces +
                             "><office:styles/></office:document-styles>")
      .add("meta.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta " + namespaces +
                           "><office:meta><meta:generator>LibreOffice/7.6.4.1$Linux_X86_64 LibreOffice_project/"
                           "e19e193f88cd6c0525a17fb7a176ed8e6a3e2aa1</meta:generator></office:meta>"
                           "</office:document-meta>")
      .add("META-INF/manifest.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">\n"
           " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
           "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n"
           " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
           "</manifest:manifest>");
  return zip;
}

// An FB2 as FictionBook Editor saves it: links as a with l:href, a note reference as a link
// of type note to a section of the notes body, whose title is the note's number.
std::string fictionBookEditorFb2()
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
         " <description>\n  <title-info>\n   <genre>comp_soft</genre>\n   <author>\n    <nickname>kovid</nickname>\n"
         "   </author>\n   <book-title>Guide</book-title>\n   <lang>ru</lang>\n  </title-info>\n  <document-info>\n"
         "   <author>\n    <nickname>editor</nickname>\n   </author>\n"
         "   <program-used>FictionBook Editor Release 2.6.7</program-used>\n   <date value=\"2024-05-01\">1 мая "
         "2024</date>\n   <id>6F1B3A1C-2E47-4F0B-9B6D-1C2A3B4C5D6E</id>\n   <version>1.0</version>\n"
         "  </document-info>\n </description>\n <body>\n  <section>\n"
         "   <p>Licensed under a <a l:href=\"https://creativecommons.org/licenses/by/4.0/\">Creative Commons "
         "license</a>.</p>\n"
         "   <p><a l:href=\"https://calibre-ebook.com\">Calibre</a> is an e-book management tool. Read the "
         "<a l:href=\"#manual\"><emphasis>user</emphasis> manual</a> before the first start.</p>\n"
         "   <p>Книга вышла в две тысячи шестом году.<a l:href=\"#n_1\" type=\"note\">[1]</a></p>\n"
         "  </section>\n </body>\n <body name=\"notes\">\n  <section id=\"n_1\">\n"
         "   <p>Сначала программа называлась иначе.</p>\n  </section>\n </body>\n</FictionBook>\n";
}

class LinkText : public cTextDocumentsTest {};

TEST_F(LinkText, AnEpubAsSigilWritesItReadsTheLinksWordsAndLeavesOutTheNoteReference)
{
  ASSERT_TRUE(sigilEpub().write(hostPath("Guide.epub")));
  expectReadFromItsStart(kHeard);
}

TEST_F(LinkText, AnOdtAsLibreOfficeWritesItReadsTheLinksWordsAndTheFootnoteAfterItsParagraph)
{
  ASSERT_TRUE(libreOfficeOdt().write(hostPath("Guide.odt")));
  expectReadFromItsStart(kHeard);
}

TEST_F(LinkText, AnFb2AsFictionBookEditorWritesItReadsTheLinksWordsAndTheNoteInTheNotesBody)
{
  writeFile("Guide.fb2", fictionBookEditorFb2());
  expectReadFromItsStart(kHeard);
}

}  // namespace
}  // namespace link_text_test
