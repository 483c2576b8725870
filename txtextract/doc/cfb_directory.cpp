// The directory: 128-byte entries along the directory chain, and the tree of a storage's
// children, ordered by name length and then by the names' bytes.
#include "txtextract/doc/cfb.h"
#include "txtextract/doc/cfb_bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kEntrySize = 128;
constexpr uint8_t kTypeRoot = 5;

bool linkIsValid(uint32_t link) { return link < 0xFFFFFFFB || link == CFB_NO_STREAM; }

void decodeEntry(const unsigned char* bytes, cfb_stream& stream)
{
  stream.nameLength = cfb_le16(bytes + 64);
  const size_t units = std::min<size_t>(stream.nameLength / 2, 32);
  stream.name.clear();
  for (size_t i = 0; i < units && (bytes[2 * i] != 0 || bytes[2 * i + 1] != 0); ++i)
    stream.name += static_cast<char>(bytes[2 * i]);
  stream.type = bytes[66];
  stream.colour = bytes[67];
  stream.left = cfb_le32(bytes + 68);
  stream.right = cfb_le32(bytes + 72);
  stream.child = cfb_le32(bytes + 76);
  stream.startSector = cfb_le32(bytes + 116);
  stream.size = cfb_le64(bytes + 120);
}

}  // namespace

bool cfb_read_entry(cfb_file& file, cfb_stream& stream, uint32_t entry)
{
  const uint32_t perSector = file.sectorSize / kEntrySize;
  // The directory chain was checked when the file was opened: this walk stays on it.
  uint32_t index = entry / perSector;
  if (index >= file.directoryChainLength) return false;
  uint32_t sector = file.firstDirectorySector;
  for (; index > 0; --index) sector = cfb_next_sector(file, sector);
  unsigned char bytes[kEntrySize];
  const uint64_t offset = (uint64_t(sector) + 1) * file.sectorSize + uint64_t(entry % perSector) * kEntrySize;
  if (!file.file.readAt(offset, bytes, sizeof bytes)) return false;

  cfb_stream read;
  decodeEntry(bytes, read);
  if (read.type != 0 && read.type != 1 && read.type != 2 && read.type != kTypeRoot) return false;
  if (read.colour > 1) return false;
  if (!linkIsValid(read.left) || !linkIsValid(read.right) || !linkIsValid(read.child)) return false;
  read.file = &file;
  read.inMiniStream = read.type != kTypeRoot && read.size < file.miniStreamCutoff;
  read.unitSize = read.inMiniStream ? file.miniSectorSize : file.sectorSize;
  read.unitShift = read.inMiniStream ? file.miniSectorShift : file.sectorShift;
  stream = std::move(read);
  cfb_seek(stream, 0, 0);
  return true;
}

bool cfb_root_entry(cfb_file& file, cfb_stream& stream)
{
  if (!file.rootRead) {
    if (!cfb_read_entry(file, file.root, 0)) return false;
    // The root's stream is the mini stream itself, in regular sectors whatever the entry's type
    // says: taken as a small stream, it would be read from itself without end.
    file.root.inMiniStream = false;
    file.root.unitSize = file.sectorSize;
    file.root.unitShift = file.sectorShift;
    cfb_seek(file.root, 0, 0);
    file.rootRead = true;
  }
  stream = file.root;
  cfb_seek(stream, 0, 0);
  return true;
}

bool cfb_find_stream(cfb_file& file, cfb_stream& stream, const std::string& name)
{
  cfb_stream root;
  if (!cfb_root_entry(file, root)) return false;
  if (name == "Root Entry") {
    stream = root;
    return true;
  }
  std::vector<uint32_t> passed;
  for (uint32_t entry = root.child; entry != CFB_NO_STREAM;) {
    if (std::find(passed.begin(), passed.end(), entry) != passed.end()) return false;
    passed.push_back(entry);
    cfb_stream node;
    if (!cfb_read_entry(file, node, entry)) return false;
    int order = node.name.size() < name.size() ? -1 : node.name.size() > name.size() ? 1 : 0;
    if (order == 0) order = std::memcmp(node.name.data(), name.data(), name.size());
    if (order == 0) {
      uint64_t length = 0;
      if (!cfb_chain_length(file, node.startSector, node.inMiniStream, length)) return false;
      stream = std::move(node);
      return true;
    }
    entry = order < 0 ? node.right : node.left;
  }
  return false;
}
