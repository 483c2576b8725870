// Opening a compound file: the header's rules, then the chains that every later walk relies on.
#include "txtextract/doc/cfb.h"
#include "txtextract/doc/cfb_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Upper bound for the sector counts. End-of-chain and no-stream marks are larger, so they always
// fail a "below the count" test and need no check of their own.
constexpr uint32_t kLargestSector = 0xFFFFFFFA;

// Closes the file and returns false, so each refusal in cfb_open is one statement. A null rule
// prints nothing: it stands for an unreadable header or a broken chain.
bool refuse(cfb_file& file, const char* rule)
{
  if (rule != nullptr) std::puts(rule);
  cfb_close(file);
  return false;
}

// Only decodes; brokenRule judges the values afterwards. The header must hold 512 bytes: the last
// table entry lies at 76 + 4 * 108 = 508 and ends exactly there.
void readFields(cfb_file& file, const unsigned char* header)
{
  file.minorVersion = cfb_le16(header + 24);
  file.majorVersion = cfb_le16(header + 26);
  file.byteOrder = cfb_le16(header + 28);
  file.sectorShift = cfb_le16(header + 30);
  file.miniSectorShift = cfb_le16(header + 32);
  file.directorySectorCount = cfb_le32(header + 40);
  file.fatSectorCount = cfb_le32(header + 44);
  file.firstDirectorySector = cfb_le32(header + 48);
  file.transactionSignature = cfb_le32(header + 52);
  file.miniStreamCutoff = cfb_le32(header + 56);
  file.firstMiniFatSector = cfb_le32(header + 60);
  file.miniFatSectorCount = cfb_le32(header + 64);
  file.firstDifatSector = cfb_le32(header + 68);
  file.difatSectorCount = cfb_le32(header + 72);
  for (int i = 0; i < 109; ++i) file.difat[i] = cfb_le32(header + 76 + 4 * i);
}

// The rule the header breaks, or null.
const char* brokenRule(const cfb_file& file, const unsigned char* header)
{
  // The file holds the bytes FE FF, which read low byte first give 0xFFFE.
  if (file.byteOrder != 0xFFFE) return "Byte Order MUST be set to 0xFFFE.";
  // Other major versions are not told apart by their shift, but only the two real sector
  // sizes are taken, so that a shift never overflows.
  const bool shiftFits = file.majorVersion == 3   ? file.sectorShift == 9
                         : file.majorVersion == 4 ? file.sectorShift == 12
                                                  : file.sectorShift == 9 || file.sectorShift == 12;
  if (!shiftFits) return "Sector Shift MUST be set to 0x0009, or 0x000c, depending on the Major Version field.";
  if (file.miniSectorShift != 6) return "Mini Sector Shift MUST be set to 0x0006.";
  for (int i = 34; i < 40; ++i)
    if (header[i] != 0) return "Reserved field MUST be set to all zeroes.";
  if (file.majorVersion == 3 && file.directorySectorCount != 0)
    return "If Major Version is 3, then the Number of Directory Sectors MUST be zero. This field is not supported "
           "for version 3 compound files.";
  // Streams below this size live in the mini stream: one of 4095 bytes does, one of 4096 has
  // regular sectors.
  if (file.miniStreamCutoff != 4096) return "Mini Stream Cutoff Size MUST be set to 0x00001000.";
  return nullptr;
}

// The directory, the mini stream and the mini allocation table are walked again and again;
// their chains are checked once here, so that those walks cannot leave the file or loop.
bool checkChains(cfb_file& file)
{
  uint64_t length = 0;
  // Must come before the root is read: cfb_read_entry refuses entries beyond directoryChainLength.
  // A directory that starts with the end mark has length 0 and is refused, as it has no root.
  if (!cfb_chain_length(file, file.firstDirectorySector, false, length) || length == 0) return false;
  file.directoryChainLength = static_cast<uint32_t>(length);
  cfb_stream root;
  if (!cfb_root_entry(file, root)) return false;
  if (!cfb_chain_length(file, root.startSector, false, length)) return false;
  // A damaged size may claim more than the chain holds, so the smaller value counts. It is then
  // rounded up to whole mini sectors: 100 bytes need (100 + 63) / 64 = 2.
  const uint64_t miniStreamBytes = std::min<uint64_t>(root.size, length * file.sectorSize);
  file.miniSectorCount = static_cast<uint32_t>(
      std::min<uint64_t>((miniStreamBytes + file.miniSectorSize - 1) / file.miniSectorSize, kLargestSector));
  // Without a mini allocation table there is no further chain to check; cfb_next_mini_sector then
  // ends every chain at once.
  if (file.firstMiniFatSector == CFB_END_OF_CHAIN) return true;
  return cfb_chain_length(file, file.firstMiniFatSector, false, length);
}

}  // namespace

bool cfb_open(cfb_file& file, const char* source)
{
  // Lets one cfb_file be used again: the root and table sector kept from an earlier file must not
  // answer for this one.
  cfb_close(file);
  if (!file.file.open(source, cTableFile::eRead)) return false;
  unsigned char header[512];
  // Read apart from the rest, so that a file of another type gets the signature message, while one
  // that breaks off later in the header is refused silently.
  if (!file.file.readAt(0, header, 8) || std::memcmp(header, kSignature, 8) != 0)
    return refuse(file,
                  "Header signature MUST be set to the value 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1.");
  if (!file.file.readAt(8, header + 8, sizeof header - 8)) return refuse(file, nullptr);
  readFields(file, header);
  if (const char* rule = brokenRule(file, header)) return refuse(file, rule);

  // Computed only after brokenRule has limited the shift to 9 or 12, which gives 512 or 4096
  // bytes.
  file.sectorSize = 1u << file.sectorShift;
  file.miniSectorSize = 1u << file.miniSectorShift;
  file.fileSize = file.file.size();
  // The header takes up one whole sector, so sector 0 starts at sectorSize. A partial last sector
  // counts: 1300 bytes with 512-byte sectors leave 788, which is 2 sectors.
  const uint64_t sectors =
      file.fileSize > file.sectorSize ? (file.fileSize - file.sectorSize + file.sectorSize - 1) / file.sectorSize : 0;
  file.sectorCount = static_cast<uint32_t>(std::min<uint64_t>(sectors, kLargestSector));
  // Comes last because the chain walks need the sector sizes and sectorCount set above.
  if (!checkChains(file)) return refuse(file, nullptr);
  return true;
}

void cfb_close(cfb_file& file)
{
  file.file.close();
  file.rootRead = false;
  file.root = cfb_stream{};
  // No table index reaches this value, so the next lookup is certain to load its sector afresh.
  // Streams found earlier still point to this cfb_file and must not be read after closing.
  file.cachedFatIndex = CFB_NO_STREAM;
  file.cachedFatValid = false;
}
