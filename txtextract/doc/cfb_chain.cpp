// Sector chains: the allocation table, found through the header's table of its sectors and the
// double-indirect sectors after it, and the mini allocation table for the mini stream.
#include "txtextract/doc/cfb.h"
#include "txtextract/doc/cfb_bytes.h"

#include <algorithm>
#include <vector>

namespace {

// Entry `index` of sector `sector`; CFB_NO_STREAM when it cannot be read.
uint32_t sectorEntry(cfb_file& file, uint32_t sector, uint32_t index)
{
  unsigned char bytes[4];
  const uint64_t offset = (static_cast<uint64_t>(sector) + 1) * file.sectorSize + uint64_t(index) * 4;
  if (!file.file.readAt(offset, bytes, sizeof bytes)) return CFB_NO_STREAM;
  return cfb_le32(bytes);
}

// The allocation-table sector with index `k`; CFB_NO_STREAM when the walk to it breaks.
uint32_t fatSector(cfb_file& file, uint32_t k)
{
  if (k < 109) return file.difat[k];
  const uint32_t perSector = file.sectorSize / 4 - 1;  // the last entry links the next sector
  uint32_t n = k - 109;
  uint32_t sector = file.firstDifatSector;
  std::vector<uint32_t> passed;
  while (true) {
    if (sector >= file.sectorCount || std::find(passed.begin(), passed.end(), sector) != passed.end())
      return CFB_NO_STREAM;
    if (n < perSector) return sectorEntry(file, sector, n);
    passed.push_back(sector);
    sector = sectorEntry(file, sector, perSector);
    n -= perSector;
  }
}

bool loadFatSector(cfb_file& file, uint32_t sector)
{
  if (sector >= file.sectorCount) return false;
  file.cachedFat.resize(file.sectorSize / 4);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(file.cachedFat.data());
  if (!file.file.readAt((uint64_t(sector) + 1) * file.sectorSize, bytes, file.sectorSize)) return false;
  // Each entry is decoded from its own four bytes, in place.
  for (size_t i = 0; i < file.cachedFat.size(); ++i) file.cachedFat[i] = cfb_le32(bytes + 4 * i);
  return true;
}

}  // namespace

uint32_t cfb_next_sector(cfb_file& file, uint32_t sector)
{
  if (sector >= file.sectorCount) return CFB_NO_STREAM;
  const uint32_t perSector = file.sectorSize / 4;
  const uint32_t k = sector / perSector;
  if (k != file.cachedFatIndex) {
    file.cachedFatIndex = k;
    file.cachedFatValid = loadFatSector(file, fatSector(file, k));
  }
  return file.cachedFatValid ? file.cachedFat[sector % perSector] : CFB_NO_STREAM;
}

// The mini allocation table's chain was checked when the file was opened, so this walk ends.
uint32_t cfb_next_mini_sector(cfb_file& file, uint32_t miniSector)
{
  if (file.firstMiniFatSector == CFB_END_OF_CHAIN) return CFB_END_OF_CHAIN;
  if (miniSector >= file.miniSectorCount) return CFB_NO_STREAM;
  const uint32_t perSector = file.sectorSize / 4;
  uint32_t sector = file.firstMiniFatSector;
  for (uint32_t i = miniSector / perSector; i > 0 && sector < file.sectorCount; --i) sector = cfb_next_sector(file, sector);
  if (sector >= file.sectorCount) return CFB_NO_STREAM;
  return sectorEntry(file, sector, miniSector % perSector);
}

bool cfb_chain_length(cfb_file& file, uint32_t start, bool mini, uint64_t& length)
{
  const uint32_t units = mini ? file.miniSectorCount : file.sectorCount;
  std::vector<bool> passed(units);
  length = 0;
  for (uint32_t unit = start; unit != CFB_END_OF_CHAIN;
       unit = mini ? cfb_next_mini_sector(file, unit) : cfb_next_sector(file, unit)) {
    if (unit >= units || passed[unit]) return false;
    passed[unit] = true;
    ++length;
  }
  return true;
}
