// Wall time and peak memory of converting office documents and books: ConvertZip2Txt, this
// program re-executed with --convert, on a DOCX, an ODT and an EPUB (chapters of about 200 KB)
// of about 1 and 4 MB of Russian prose each, against `pandoc -t plain` over the same files,
// both as fresh processes.
#include "bench/html_convert/convert_run.h"
#include "bench/html_convert/page_maker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cZipMaker.h"
#include "txtextract/txtextract.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace convert_bench;

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// 204,800 bytes, the size asked for each EPUB chapter; epub() derives the number of chapters from
// it.
constexpr size_t kChapterBytes = 200 << 10;

// One generated file and the results of both converters on it. The benchmarks keep a pointer to
// their Document and fill in its figures while they run; main reads them for the summary
// afterwards.
struct Document {
  Comparison figures;
  std::string source;  // device path
  std::string hostSource;
  std::string format;  // pandoc's reader
};

// Must not grow once benchmarks are registered: they hold the addresses of its elements, which a
// reallocation would invalidate.
std::vector<Document> g_documents;
std::string g_self;

// The paragraphs of the page maker, recast as the office format's paragraphs and runs.
std::string officeBody(size_t bytes, const char* open, const char* runOpen, const char* runClose, const char* close)
{
  const std::string html = htmlParagraphs(bytes);
  std::string body;
  // A quarter more than the HTML leaves room for the longer office markup, to save reallocations
  // while the body grows.
  body.reserve(html.size() + html.size() / 4);
  size_t at = 0;
  while ((at = html.find("<p class=\"calibre2\">", at)) != std::string::npos) {
    // The length of the opening tag just found, so the position moves to the first character of
    // the text. Both must change together if the page maker's class name changes.
    at += 20;
    // Relies on each paragraph being closed; the search for the next one goes on from this
    // position.
    const size_t end = html.find("</p>", at);
    std::string text;
    for (size_t i = at; i < end; ++i) {
      // Drops inline tags and keeps their text: "a<i>b</i>c" becomes "abc". The index is left on
      // the '>' and the loop's own step passes it.
      if (html[i] == '<') {
        i = html.find('>', i);
        continue;
      }
      text += html[i];
    }
    // Word and LibreOffice escape only what XML needs; entities of HTML are characters there.
    for (size_t e; (e = text.find("&nbsp;")) != std::string::npos;) text.replace(e, 6, "\xC2\xA0");
    // XML predefines just amp, lt, gt, quot and apos, so an HTML name such as this one would be an
    // undefined entity to an XML parser. Each replacement removes one occurrence, which ends the
    // loop.
    for (size_t e; (e = text.find("&mdash;")) != std::string::npos;) text.replace(e, 7, "\xE2\x80\x94");
    // Split between words: a run holds whole characters.
    const size_t half = text.rfind(' ', text.size() / 2) + 1;
    // The space stays at the end of the first run: "one two three" has its middle at 6, the last
    // space up to there is at 3, so the runs are "one " and "two three". Without a space rfind
    // gives npos, the + 1 wraps it to 0, and the first run is empty.
    body += std::string(open) + runOpen + text.substr(0, half) + runClose + runOpen + text.substr(half) + runClose + close;
    at = end;
  }
  return body;
}

// The smallest set of parts that leads a reader to the text: the content types name the kind of
// each part, and the package relationships point to the main document. The target there, the
// override's part name and the name of the entry have to agree.
cZipMaker docx(size_t bytes)
{
  cZipMaker zip;
  zip.add("[Content_Types].xml", std::string(kDeclaration) +
                                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                     "<Default Extension=\"rels\" ContentType=\"application/"
                                     "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                                     "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                                     "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
                                     "document.main+xml\"/></Types>");
  zip.add("_rels/.rels", std::string(kDeclaration) +
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  // xml:space="preserve" matters here: officeBody() leaves a space at the end of a paragraph's
  // first run, and a reader may trim it otherwise, joining two words.
  zip.add("word/document.xml",
          std::string(kDeclaration) +
              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
              officeBody(bytes, "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>",
                         "<w:r><w:rPr><w:lang w:val=\"ru-RU\"/></w:rPr><w:t xml:space=\"preserve\">", "</w:t></w:r>",
                         "</w:p>") +
              "<w:sectPr/></w:body></w:document>");
  return zip;
}

cZipMaker odt(size_t bytes)
{
  cZipMaker zip;
  // OpenDocument wants this entry first and uncompressed, so that the type can be read at a fixed
  // place: after a 30-byte local header and the 8-byte name, at byte 38 when there is no extra
  // field. Add nothing before it.
  zip.addStored("mimetype", "application/vnd.oasis.opendocument.text");
  // The media type of the root entry "/" repeats the text of the mimetype entry; change both
  // together.
  zip.add("META-INF/manifest.xml",
          std::string(kDeclaration) +
              "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
              "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/"
              "vnd.oasis.opendocument.text\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
              "manifest:media-type=\"text/xml\"/></manifest:manifest>");
  zip.add("styles.xml", std::string(kDeclaration) +
                            "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "office:version=\"1.3\"><office:styles/></office:document-styles>");
  zip.add("content.xml", std::string(kDeclaration) +
                             "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
                             "<office:body><office:text>" +
                             officeBody(bytes, "<text:p text:style-name=\"P1\">", "<text:span text:style-name=\"T1\">",
                                        "</text:span>", "</text:p>") +
                             "</office:text></office:body></office:document-content>");
  return zip;
}

cZipMaker epub(size_t bytes)
{
  cZipMaker zip;
  // EPUB has the same rule for this entry as OpenDocument: first in the archive and not
  // compressed.
  zip.addStored("mimetype", "application/epub+zip");
  zip.add("META-INF/container.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
          "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
  std::string manifest;
  std::string spine;
  // Rounds up to whole chapters, each asked for at full size: 1 MiB gives 6 and 4 MiB gives 21.
  const size_t chapters = (bytes + kChapterBytes - 1) / kChapterBytes;
  for (size_t i = 1; i <= chapters; ++i) {
    // The id ties three places together: the manifest item, the spine entry that sets the reading
    // order, and the file name. The href is relative to content.opf, so Text/c1.xhtml there is
    // OEBPS/Text/c1.xhtml in the archive.
    const std::string id = "c" + std::to_string(i);
    manifest += "<item id=\"" + id + "\" href=\"Text/" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
    zip.add("OEBPS/Text/" + id + ".xhtml", htmlPage(kChapterBytes));
  }
  // Written after the loop, which collects the manifest and spine lines. The spine's toc attribute
  // refers to the manifest item with the id "ncx", the table of contents added below.
  zip.add("OEBPS/content.opf",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
          "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
          "id=\"id\">urn:uuid:1</dc:identifier><dc:title>Bench</dc:title><dc:language>ru</dc:language></metadata>"
          "<manifest>\n<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n" +
              manifest + "</manifest><spine toc=\"ncx\">\n" + spine + "</spine></package>");
  zip.add("OEBPS/toc.ncx", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                           "version=\"2005-1\"><head/><docTitle><text>Bench</text></docTitle><navMap/></ncx>");
  return zip;
}

// Runs in the re-executed process, and its return value is the exit code: 0 when ConvertZip2Txt
// returns exactly 1, otherwise 1 with a message on stderr.
int convertChild(const char* source)
{
  if (ConvertZip2Txt(source, "/Internal Card/RUNTIME/out.txt", nullptr, "/Internal Card/RUNTIME/w1",
                     "/Internal Card/RUNTIME/w2", "/Internal Card/RUNTIME/w3") == 1)
    return 0;
  std::fprintf(stderr, "bench_zip_convert: %s was not converted\n", source);
  return 1;
}

void BM_ConvertZip2Txt(benchmark::State& state, Document* document)
{
  // Starts this same binary again, so that start-up and peak memory belong to one conversion, as
  // with pandoc. The child gets the device path and resolves it itself.
  measure(state, {g_self, "--convert", document->source}, document->figures.ours,
          "ConvertZip2Txt failed");
  state.counters["size_MB"] = document->figures.sourceMb;
}

void BM_Pandoc(benchmark::State& state, Document* document)
{
  // pandoc knows nothing of device paths and gets the host path of the same file.
  measure(state, {"pandoc", "-f", document->format, "-t", "plain", document->hostSource},
          document->figures.peer, "pandoc failed (see bench/peers.sh)");
  state.counters["size_MB"] = document->figures.sourceMb;
}

}  // namespace

int main(int argc, char** argv)
{
  // Has to come before the rest: a child that went on would parse benchmark flags and make a
  // device root of its own, in which the parent's documents do not exist.
  if (argc == 3 && std::strcmp(argv[1], "--convert") == 0) return convertChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  // The link gives the full path of the running binary, whatever argv[0] or the working directory
  // is.
  g_self = fs::read_symlink("/proc/self/exe").string();
  cTempDeviceRoot root;  // the children find it through VOCAMOR_ROOT
  // The format string serves as pandoc's reader name, as the file extension and as part of the
  // benchmark name.
  struct Kind {
    const char* format;
    cZipMaker (*make)(size_t);
  };
  for (const Kind kind : {Kind{"docx", &docx}, Kind{"odt", &odt}, Kind{"epub", &epub}}) {
    for (const int mb : {1, 4}) {
      Document document;
      document.format = kind.format;
      document.figures.name = std::string(kind.format) + "/" + std::to_string(mb) + "MB";
      document.source = "/External Card/book" + std::to_string(mb) + "." + kind.format;
      document.hostSource = root.hostPath(document.source);
      // The shift turns megabytes into bytes: 4 becomes 4,194,304. A file that cannot be written
      // ends the run before anything is measured.
      if (!kind.make(static_cast<size_t>(mb) << 20).write(document.hostSource)) {
        std::fprintf(stderr, "bench_zip_convert: %s could not be made\n", document.source.c_str());
        return 1;
      }
      // The size of the text inside, which both sides read.
      document.figures.sourceMb = mb;
      g_documents.push_back(std::move(document));
    }
  }
  // A loop of its own, because the addresses passed on are stable only once all six documents are
  // in the vector. Each document's two benchmarks are registered side by side. With manual time,
  // what counts is the time handed in for each pass, not the loop's own clock.
  for (Document& document : g_documents) {
    benchmark::RegisterBenchmark(("ConvertZip2Txt/" + document.figures.name).c_str(), BM_ConvertZip2Txt, &document)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark(("pandoc/" + document.figures.name).c_str(), BM_Pandoc, &document)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::vector<Comparison> figures;
  // Copied only now, since the benchmarks fill in the figures during the run.
  for (const Document& document : g_documents) figures.push_back(document.figures);
  printSummary("pandoc -t plain", figures, 5);
  benchmark::Shutdown();
  return 0;
}
