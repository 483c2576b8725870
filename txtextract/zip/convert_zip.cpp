// ConvertZip2Txt: the container's "mimetype" tells DOCX, ODT or EPUB; each text document is
// extracted into the caller's first working file and converted from there, a book's chapters
// appended to one text. The package and its container description are read straight from the
// archive; the second and third working files are not needed.
#include "txtextract/zip/epub_package.h"
#include "txtextract/zip/zip_archive.h"
#include "txtextract/html/convert_xhtml.h"
#include "txtextract/frame/table_file.h"
#include "txtextract/txtextract.h"

#include <cstdint>

#include <string>
#include <vector>

namespace {

// The "mimetype" entry is a short stored text; anything else is no document of ours.
constexpr size_t kMaxMimetype = 255;
// A document larger than this is a zip bomb, not a book: it would fill the card.
constexpr uint64_t kMaxDocumentBytes = 512ull << 20;
// The container description and the package are scanned straight from the archive; a larger
// one is refused.
constexpr uint64_t kMaxPackageBytes = 16ull << 20;

// Document `index` of `count` takes an equal share of the whole: the first half of it while
// it is extracted, the second while it is converted.
class cShares {
public:
  cShares(TxtProgressFn progress, size_t count) : m_progress(progress), m_count(count == 0 ? 1 : int64_t(count)) {}

  TxtPercentFn extraction(int64_t index) const { return share(index, 0); }
  TxtPercentFn conversion(int64_t index) const { return share(index, 5000); }

private:
  TxtPercentFn share(int64_t index, int64_t offset) const
  {
    if (m_progress == nullptr) return {};
    return [progress = m_progress, count = m_count, index, offset](int percent) {
      unsigned char cancel = 0;
      // One division for the whole sum, so that the last document ends at 100.
      progress(static_cast<int>((index * 10000 + percent * 50 + offset) / (count * 100)), &cancel);
      return cancel != 0;
    };
  }

  TxtProgressFn m_progress;
  int64_t m_count;
};

// Writes the current entry into the working file.
bool extract(cZipArchive& archive, const char* workFile, const TxtPercentFn& progress)
{
  if (progress && progress(0)) return false;
  int method = 0;
  uint64_t size = 0;
  if (!archive.currentInfo(method, size) || size > kMaxDocumentBytes) return false;
  cTableFile out;
  if (!out.open(workFile, cTableFile::eCreate)) return false;
  uint64_t done = 0;
  const bool read = archive.readCurrent([&](const char* bytes, size_t count) {
    done += count;
    const int percent = size == 0 || done >= size ? 100 : static_cast<int>(done * 100 / size);
    if (progress && progress(percent)) return false;
    return out.write(bytes, count);
  });
  // An empty entry gives no block to report; it is extracted all the same.
  if (read && done == 0 && progress && progress(100)) return false;
  return out.close() && read;
}

// Hands the current entry, at most kMaxPackageBytes of it, to the reader until it declines
// more; false when the entry could not be read that far.
template <typename Reader>
bool scan(cZipArchive& archive, Reader& reader)
{
  uint64_t done = 0;
  bool declined = false;
  const bool whole = archive.readCurrent([&](const char* bytes, size_t count) {
    done += count;
    if (done > kMaxPackageBytes) return false;
    declined = !reader.feed(bytes, count);
    return !declined;
  });
  return whole || declined;
}

int convertDocument(cZipArchive& archive, const char* entry, const char* destination, TxtProgressFn progress,
                    const char* workFile)
{
  if (!archive.locate(entry)) return 0;
  const cShares shares(progress, 1);
  if (!extract(archive, workFile, shares.extraction(0))) return 0;
  return xhtml_convert_file(workFile, destination, false, true, shares.conversion(0));
}

int convertBook(cZipArchive& archive, const char* destination, TxtProgressFn progress, const char* workFile)
{
  cEpubContainer container;
  if (!archive.locate("META-INF/container.xml") || !scan(archive, container)) return 0;
  const std::string packagePath = container.packagePath();
  if (packagePath.empty() || !archive.locate(packagePath)) return 0;
  cEpubPackage package(packagePath);
  if (!scan(archive, package) || package.broken()) return 0;
  const std::vector<std::string> chapters = package.readingList();
  if (chapters.empty()) return 0;

  const cShares shares(progress, chapters.size());
  for (size_t i = 0; i < chapters.size(); ++i) {
    const auto index = static_cast<int64_t>(i);
    if (!archive.locate(chapters[i]) || !extract(archive, workFile, shares.extraction(index))) return 0;
    if (!xhtml_convert_file(workFile, destination, i > 0, true, shares.conversion(index))) return 0;
  }
  return 1;
}

int convertZip(const char* source, const char* destination, TxtProgressFn progress, const char* workFile)
{
  cZipArchive archive;
  if (destination == nullptr || workFile == nullptr || !archive.open(source)) return 0;
  if (!archive.locate("mimetype")) return convertDocument(archive, "word/document.xml", destination, progress, workFile);

  int method = 0;
  uint64_t size = 0;
  std::string mimetype;
  if (!archive.currentInfo(method, size) || method != 0 || size > kMaxMimetype ||
      !archive.readCurrentRaw(kMaxMimetype, mimetype))
    return 0;
  if (mimetype.find("application/vnd.oasis.opendocument.text") != std::string::npos)
    return convertDocument(archive, "content.xml", destination, progress, workFile);
  if (mimetype.find("application/epub+zip") != std::string::npos)
    return convertBook(archive, destination, progress, workFile);
  return 0;
}

}  // namespace

int ConvertZip2Txt(const char* source, const char* destination, TxtProgressFn progress, const char* work1,
                   const char* /*work2*/, const char* /*work3*/)
{
  try {
    return convertZip(source, destination, progress, work1);
  } catch (...) {
    // Nothing may cross the library's C edge.
    return 0;
  }
}
