// DOCX, ODT and EPUB containers shaped like those that Word, LibreOffice, calibre and Sigil
// write: XML declarations, namespaces, relationship and manifest entries, a navigation
// document, styles and images beside the text.
#pragma once

#include "testsupport/cZipMaker.h"

#include <string>
#include <vector>

namespace office_fixtures {

// Text put into the fixtures after this declaration has to be UTF-8, with its markup characters
// already escaped.
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A DOCX whose main part holds the paragraphs (body XML) under the given entry name.
inline cZipMaker docx(const std::string& paragraphs, const std::string& documentEntry = "word/document.xml")
{
  // No "mimetype" entry is added, and its absence is what sends the converter down the DOCX path.
  cZipMaker zip;
  // The content type and the relationship below go on naming word/document.xml even when
  // documentEntry differs. A test can so show that the converter opens the main part by its fixed
  // name and does not follow the relationship.
  zip.add("[Content_Types].xml",
          std::string(kXmlDeclaration) +
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
              "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.add("_rels/.rels", std::string(kXmlDeclaration) +
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  // The section properties follow the paragraphs inside the body, as elements with attributes but
  // no text. They must add nothing to the converted text, which the tests compare to the last
  // byte.
  zip.add(documentEntry,
          std::string(kXmlDeclaration) +
              "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" mc:Ignorable=\"w14 wp14\">"
              "<w:body>" +
              paragraphs +
              "<w:sectPr w:rsidR=\"00B1\"><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\"/></w:sectPr>"
              "</w:body></w:document>");
  zip.add("word/styles.xml", std::string(kXmlDeclaration) +
                                 "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                 "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                                 "</w:styles>");
  // The title here is text in a second XML entry; it would show up in the result if the converter
  // read more than the main part.
  zip.add("docProps/core.xml", std::string(kXmlDeclaration) + "<cp:coreProperties><dc:title>Ignored</dc:title>"
                                                               "</cp:coreProperties>");
  return zip;
}

// The paragraph properties come before the runs, so a test also covers markup that stands between
// the paragraph's start and its first text. The runs are joined with nothing between them.
inline std::string docxParagraph(const std::string& runs) { return "<w:p w:rsidR=\"00A1\"><w:pPr><w:jc w:val=\"both\"/></w:pPr>" + runs + "</w:p>"; }
// One run of text. A word may be split over several runs, as "Hel" and "lo", and has to come out
// whole. The text goes in as it is, so an ampersand must be passed as "&amp;".
inline std::string docxRun(const std::string& text) { return "<w:r><w:rPr><w:lang w:val=\"ru-RU\"/></w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

// An ODT with the text body (XML inside office:text); `mimetypeStored` false deflates it.
inline cZipMaker odt(const std::string& text, bool mimetypeStored = true,
                     const std::string& mimetype = "application/vnd.oasis.opendocument.text")
{
  cZipMaker zip;
  // The converter accepts this entry only when it is stored without compression, so the deflated
  // form makes an otherwise good document fail.
  if (mimetypeStored)
    zip.addStored("mimetype", mimetype);
  else
    zip.add("mimetype", mimetype);
  // The font, style and sequence declarations stand before the text, the last of them inside
  // office:text itself. None of them holds character data, so the converted text must begin with
  // the caller's first heading or paragraph.
  zip.add("content.xml",
          std::string(kXmlDeclaration) +
              "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
              "<office:font-face-decls><style:font-face style:name=\"Liberation Serif\"/></office:font-face-decls>"
              "<office:automatic-styles><style:style style:name=\"P1\" style:family=\"paragraph\">"
              "<style:paragraph-properties fo:text-align=\"justify\"/></style:style></office:automatic-styles>"
              "<office:body><office:text><text:sequence-decls><text:sequence-decl text:display-outline-level=\"0\" "
              "text:name=\"Illustration\"/></text:sequence-decls>" +
              text + "</office:text></office:body></office:document-content>");
  // This entry has an office:body with words of its own, so reading the wrong entry would show in
  // the text.
  zip.add("styles.xml", std::string(kXmlDeclaration) + "<office:document-styles><office:body>Not this"
                                                       "</office:body></office:document-styles>");
  zip.add("meta.xml", std::string(kXmlDeclaration) + "<office:document-meta/>");
  // The manifest states the text document type even when the caller passes another mimetype; the
  // converter decides by the "mimetype" entry alone.
  zip.add("META-INF/manifest.xml",
          std::string(kXmlDeclaration) +
              "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
              "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/"
              "vnd.oasis.opendocument.text\"/></manifest:manifest>");
  return zip;
}

// A chapter as calibre writes it.
inline std::string chapter(const std::string& title, const std::string& body)
{
  // The title is in the head and is not expected in the converted text. The line breaks around the
  // body are part of the fixture: a chapter with one paragraph "Text" is expected to give
  // "\nText\n".
  return "<?xml version='1.0' encoding='utf-8'?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"ru\">\n<head>\n<title>" +
         title +
         "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"../Styles/style.css\"/>\n</head>\n"
         "<body class=\"calibre\">\n" +
         body + "\n</body>\n</html>\n";
}

// The parts of a book that the tests vary. Nothing checks that they agree, so a test can name a
// chapter in the manifest and leave its bytes out of the files.
struct Book {
  // Used both as the entry name of the package and as the path in the container description;
  // relative hrefs in the manifest start from its folder.
  std::string packagePath = "OEBPS/content.opf";
  // Added after three fixed items with the ids "ncx", "css" and "cover". Reusing one of these ids
  // for a chapter would test duplicates too.
  std::string manifest;  // <item> lines
  std::string spine;     // <itemref> lines
  std::vector<std::pair<std::string, std::string>> files;  // entry names (from the archive root) and bytes
  // When the element names get a prefix, the opening tag must declare it and the closing tag must
  // match.
  std::string packageOpen = "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">";
  std::string packageClose = "</package>";
  // Written into both the opening and the closing tag, so a prefixed name such as "opf:manifest"
  // stays balanced.
  std::string manifestTag = "manifest";
  std::string spineTag = "spine";
};

inline std::string package(const Book& book)
{
  // The three fixed items have media types that the reading list leaves out, so a spine that
  // refers to them gains no chapter. The guide names a chapter after the spine has closed and must
  // not add it to the reading order either.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + book.packageOpen +
         "\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">urn:uuid:1</dc:identifier>"
         "<dc:title>\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0</dc:title><dc:language>ru</dc:language>"
         "<meta property=\"dcterms:modified\">2024-01-01T00:00:00Z</meta></metadata>\n<" +
         book.manifestTag + ">\n<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n" +
         "<item id=\"css\" href=\"Styles/style.css\" media-type=\"text/css\"/>\n" +
         "<item id=\"cover\" href=\"Images/cover.jpg\" media-type=\"image/jpeg\" properties=\"cover-image\"/>\n" +
         book.manifest + "</" + book.manifestTag + ">\n<" + book.spineTag + " toc=\"ncx\">\n" + book.spine + "</" +
         book.spineTag + ">\n<guide><reference type=\"text\" href=\"Text/ch1.xhtml\"/></guide>\n" + book.packageClose +
         "\n";
}

inline cZipMaker epub(const Book& book)
{
  cZipMaker zip;
  // Stored, not deflated, because the converter refuses a compressed "mimetype".
  zip.addStored("mimetype", "application/epub+zip");
  zip.add("META-INF/container.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n<rootfiles>\n<rootfile full-path=\"" +
              book.packagePath + "\" media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n");
  zip.add(book.packagePath, package(book));
  // The names are used as given, not joined to the package's folder, so a chapter beside the
  // default package needs its "OEBPS/" prefix here.
  for (const auto& [name, bytes] : book.files) zip.add(name, bytes);
  // The style sheet and the cover stay under OEBPS even when the package is elsewhere. Their items
  // are skipped by media type, so no test depends on their hrefs leading to them.
  zip.add("OEBPS/Styles/style.css", "body { margin: 0 }");
  zip.add("OEBPS/Images/cover.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(600, '\x55'));
  return zip;
}

}  // namespace office_fixtures
