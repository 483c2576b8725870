/*
 * Writes a zip package by hand, so that a huge document part never has to exist in memory or be
 * compressed in full. One block of paragraphs is deflated once and its packed bytes are written
 * repeatedly between a head and a tail piece. The part's CRC and sizes are computed beforehand
 * from the pieces, because the local header precedes the data. Each entry is recorded with its
 * offset, and the central directory and end records are built from those records last.
 */
#include "testsupport/inflating_docx.h"

#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace inflating_docx {
namespace {

constexpr uint64_t kBlock = 1 << 20;
constexpr const char* kPart = "word/document.xml";

// A raw deflate stream of `data` on its own: flushed to a byte boundary without a final block
// so that pieces can follow it, or finished.
std::string deflatePiece(const std::string& data, bool last)
{
  z_stream stream{};
  // Negative window bits give raw deflate without the zlib header and checksum, which is the form
  // a zip entry holds.
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // The extra 64 bytes leave room for the empty block that a full flush adds.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // Each piece comes from a fresh stream, so its back references stay inside it and it inflates
  // the same wherever it is repeated.
  deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

void put(std::string& out, uint64_t value, int bytes)
{
  // Zip fields are little-endian: 0x04034b50 in 4 bytes comes out as 50 4b 03 04, which begins
  // with "PK".
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Facts shared by an entry's local and central headers. crc and size describe the inflated data,
// packed the bytes in the archive, and offset is where the local header starts.
struct sEntry {
  std::string name;
  uint32_t crc;
  uint64_t packed;
  uint64_t size;
  uint16_t method;
  uint64_t offset;
};

// This value in a 32-bit field sends the reader to the zip64 extra, so a size of exactly
// 0xFFFFFFFF needs the extra as well.
constexpr uint64_t kNoZip64 = 0xFFFFFFFF;

// Only a part of 4 GiB or more takes the zip64 sizes, as zip tools write it.
bool needsZip64(const sEntry& entry) { return entry.size >= kNoZip64 || entry.packed >= kNoZip64; }

std::string zip64Extra(const sEntry& entry, bool withOffset)
{
  std::string extra;
  if (!needsZip64(entry)) return extra;
  put(extra, 0x0001, 2);
  // The length leaves out the 4 bytes of id and length: two 8-byte sizes make 16, and the offset
  // brings it to 24.
  put(extra, withOffset ? 24 : 16, 2);
  put(extra, entry.size, 8);
  put(extra, entry.packed, 8);
  if (withOffset) put(extra, entry.offset, 8);
  return extra;
}

std::string localHeader(const sEntry& entry)
{
  const std::string extra = zip64Extra(entry, false);
  std::string out;
  put(out, 0x04034b50, 4);
  // 45 stands for version 4.5 of the zip format, the one that introduced zip64.
  put(out, 45, 2);
  put(out, 0, 2);
  put(out, entry.method, 2);
  put(out, 0, 4);  // time and date
  put(out, entry.crc, 4);
  put(out, needsZip64(entry) ? kNoZip64 : entry.packed, 4);
  put(out, needsZip64(entry) ? kNoZip64 : entry.size, 4);
  put(out, entry.name.size(), 2);
  put(out, extra.size(), 2);
  return out + entry.name + extra;
}

std::string centralHeader(const sEntry& entry)
{
  const std::string extra = zip64Extra(entry, true);
  std::string out;
  put(out, 0x02014b50, 4);
  put(out, 45, 2);
  put(out, 45, 2);
  put(out, 0, 2);
  put(out, entry.method, 2);
  put(out, 0, 4);
  put(out, entry.crc, 4);
  put(out, needsZip64(entry) ? kNoZip64 : entry.packed, 4);
  put(out, needsZip64(entry) ? kNoZip64 : entry.size, 4);
  put(out, entry.name.size(), 2);
  put(out, extra.size(), 2);
  put(out, 0, 2);  // comment
  put(out, 0, 2);  // disk
  put(out, 0, 2);  // internal attributes
  put(out, 0, 4);  // external attributes
  // The offset is masked under the same test that puts it in the extra; the two must agree, or a
  // reader would look for a value that is not there.
  put(out, needsZip64(entry) ? kNoZip64 : entry.offset, 4);
  return out + entry.name + extra;
}

uint32_t crcOf(const std::string& data)
{
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace
}  // namespace inflating_docx

bool write_inflating_docx(const std::string& hostPath, uint64_t inflatedBytes)
{
  using namespace inflating_docx;
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  const std::string tail = "</w:body></w:document>";
  const std::string paragraph = "<w:p><w:r><w:t>Строка за строкой, страница за страницей.</w:t></w:r></w:p>";
  // Only whole paragraphs go in, so the XML stays well-formed however often the block is repeated.
  std::string block;
  while (block.size() + paragraph.size() <= kBlock) block += paragraph;
  // Rounds up: 1 byte gives 1 block, 1048577 bytes give 2, and 0 gives none, which leaves an empty
  // body.
  const uint64_t blocks = (inflatedBytes + kBlock - 1) / kBlock;

  const std::string headPiece = deflatePiece(head, false);
  const std::string blockPiece = deflatePiece(block, false);
  const std::string tailPiece = deflatePiece(tail, true);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  const uLong blockCrc = crcOf(block);
  // crc32_combine derives the CRC of joined data from the two CRCs and the second length, so the
  // inflated text is never walked through. The order must match the order of writing: head,
  // blocks, tail.
  for (uint64_t i = 0; i < blocks; ++i) crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
  crc = crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size()));

  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";

  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  uint64_t at = 0;
  std::vector<sEntry> entries;
  auto addStored = [&](const std::string& name, const std::string& data) {
    // `at` still points to the start of this entry's local header here; it moves on only after
    // header and data are written.
    entries.push_back({name, crcOf(data), data.size(), data.size(), 0, at});
    const std::string header = localHeader(entries.back());
    out << header << data;
    at += header.size() + data.size();
  };
  addStored("[Content_Types].xml", types);
  addStored("_rels/.rels", rels);
  const uint64_t packed = headPiece.size() + blocks * blockPiece.size() + tailPiece.size();
  // Method 8 is deflate, while the two small parts above use 0, stored.
  entries.push_back({kPart, static_cast<uint32_t>(crc), packed, head.size() + blocks * block.size() + tail.size(), 8, at});
  const std::string header = localHeader(entries.back());
  out << header << headPiece;
  for (uint64_t i = 0; i < blocks; ++i) out.write(blockPiece.data(), static_cast<std::streamsize>(blockPiece.size()));
  out << tailPiece;
  at += header.size() + packed;

  std::string directory;
  for (const sEntry& entry : entries) directory += centralHeader(entry);
  std::string end;
  put(end, 0x06064b50, 4);
  // Counts the bytes of this record after the field itself: 2+2+4+4 and four 8-byte fields make
  // 44.
  put(end, 44, 8);
  put(end, 45, 2);
  put(end, 45, 2);
  put(end, 0, 4);
  put(end, 0, 4);
  put(end, entries.size(), 8);
  put(end, entries.size(), 8);
  put(end, directory.size(), 8);
  put(end, at, 8);
  put(end, 0x07064b50, 4);
  put(end, 0, 4);
  // The locator gives the position of the zip64 end record, which directly follows the directory.
  put(end, at + directory.size(), 8);
  put(end, 1, 4);
  put(end, 0x06054b50, 4);
  put(end, 0, 2);
  put(end, 0, 2);
  put(end, entries.size(), 2);
  put(end, entries.size(), 2);
  put(end, directory.size(), 4);
  put(end, at, 4);
  put(end, 0, 2);
  out << directory << end;
  // Closing flushes the buffer, so a write error that shows only then still reaches the result.
  out.close();
  return static_cast<bool>(out);
}
