/*
 * Lays out a compound file in memory: entries and requested damage are collected first, and
 * build() turns them into sectors without changing them, so it can be called again. Small streams
 * are packed into the mini stream and larger ones get a chain of their own; a directory tree, the
 * allocation tables and a header tie them together. The Word methods sit on top of addStream() and
 * add ready-made "WordDocument" and table streams whose offsets point into each other. Inside
 * build() the order matters: sizes are fixed before sectors are numbered, and damage goes in after
 * the links are complete but before the tables are serialised.
 */
#include "testsupport/cCompoundFileMaker.h"

#include <algorithm>
#include <functional>

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFE;
// Marks an unused table entry, and in the directory tree also the absence of a sibling or child.
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatMark = 0xFFFFFFFD;
constexpr uint32_t kDifatMark = 0xFFFFFFFC;
// Streams with fewer bytes than this go into the mini stream; build() also writes the value into
// the header, so readers split streams at the same size.
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSize = 64;
constexpr uint32_t kTextStart = 0x600;

// Stores the low 16 bits, low byte first, and grows the string with zeros when the offset lies
// past its end. Writing at bytes.size() therefore appends.
void put16(std::string& bytes, size_t offset, uint32_t value)
{
  if (bytes.size() < offset + 2) bytes.resize(offset + 2, '\0');
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void putU32(std::string& bytes, size_t offset, uint32_t value)
{
  put16(bytes, offset, value & 0xFFFF);
  put16(bytes, offset + 2, value >> 16);
}

void append32(std::string& bytes, uint32_t value) { putU32(bytes, bytes.size(), value); }

// Rounds up: 512 bytes in units of 512 give 1, 513 give 2, and 0 gives 0.
uint32_t unitsOf(size_t bytes, uint32_t unit) { return static_cast<uint32_t>((bytes + unit - 1) / unit); }

// Names ordered as the directory tree orders them: shorter first, then by their bytes.
bool nameBefore(const std::string& a, const std::string& b)
{
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The bytes of a piece's run and its descriptor's fc.
std::string runBytes(const cCompoundFileMaker::Piece& piece)
{
  std::string bytes;
  for (char16_t unit : piece.text) {
    if (piece.eightBit) {
      bytes += static_cast<char>(unit & 0xFF);
    } else {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
  }
  return bytes;
}

// A Clx: optionally a formatting block, then the piece table of `pieces` stored at `offsets`.
std::string clx(const std::vector<cCompoundFileMaker::Piece>& pieces, const std::vector<uint32_t>& offsets,
                bool formatting)
{
  std::string bytes;
  if (formatting) {
    bytes += '\x01';
    const std::string grpprl = "\x03\x24\x01\x00\x00\x00\x00";  // a paragraph property, as Word writes one
    put16(bytes, bytes.size(), static_cast<uint32_t>(grpprl.size()));
    bytes += grpprl;
  }
  bytes += '\x02';
  // The table holds n + 1 character positions of 4 bytes and n descriptors of 8, which makes 4 +
  // 12n: 28 for two pieces.
  append32(bytes, static_cast<uint32_t>(4 + 12 * pieces.size()));
  uint32_t cp = 0;
  append32(bytes, cp);
  // Each position is the running sum of the lengths, so pieces of 6 and 2 units give 0, 6, 8. The
  // end of one piece is the start of the next.
  for (const auto& piece : pieces) append32(bytes, cp += static_cast<uint32_t>(piece.text.size()));
  for (size_t i = 0; i < pieces.size(); ++i) {
    put16(bytes, bytes.size(), 0);
    // An 8-bit run stores twice its offset with bit 30 set: offset 0x600 becomes 0x40000C00. A
    // 16-bit run stores the offset as it is.
    append32(bytes, pieces[i].eightBit ? (offsets[i] * 2) | 0x40000000 : offsets[i]);
    put16(bytes, bytes.size(), 0);
  }
  return bytes;
}

// A table stream: other structures first, as in real files, then the Clx at `fcClx`.
std::string tableStream(const std::string& clxBytes, uint32_t fcClx)
{
  std::string bytes(fcClx, '\x11');
  bytes += clxBytes;
  bytes.append(64, '\0');
  return bytes;
}

// The contents of one chain and the sector numbers that hold them, in stream order. The numbers
// stay empty until build() places the sectors.
struct Chain {
  std::string bytes;
  std::vector<uint32_t> sectors;
};

}  // namespace

// A major version of 4 selects 4096-byte sectors in build(); other values get 512-byte sectors and
// are written to the header as given.
cCompoundFileMaker::cCompoundFileMaker(int majorVersion) : m_majorVersion(majorVersion) {}

void cCompoundFileMaker::addStream(const std::string& name, std::string bytes)
{
  m_entries.push_back({name, 2, std::move(bytes)});
}

void cCompoundFileMaker::addStorage(const std::string& name) { m_entries.push_back({name, 1, {}}); }

void cCompoundFileMaker::addWordDocument(const std::vector<Piece>& pieces, const DocOptions& options)
{
  // The Word 97 header as Word writes it, so that other readers take the file too.
  std::string word(kTextStart, '\0');
  put16(word, 0, options.wIdent);
  put16(word, 2, 0x00C1);
  put16(word, 6, 0x0419);
  put16(word, 10, 0x1000 | (options.table1 ? 0x0200 : 0) | (options.fastSaved ? 0x0004 : 0));
  put16(word, 12, 0x00BF);
  put16(word, 0x20, 14);
  put16(word, 0x3E, 22);
  put16(word, 0x98, 93);
  std::vector<uint32_t> offsets(pieces.size());
  // The runs are appended in storage order while offsets stays indexed by text order. With three
  // pieces and fastSaved they are stored as 2, 1, 0, and the piece table still lists 0, 1, 2.
  for (size_t k = 0; k < pieces.size(); ++k) {
    const size_t i = options.fastSaved ? pieces.size() - 1 - k : k;
    // An 8-bit run of odd length would leave the next run at an odd offset.
    if (word.size() % 2 != 0) word += '\0';
    offsets[i] = static_cast<uint32_t>(word.size());
    word += runBytes(pieces[i]);
  }
  const std::string mainClx = clx(pieces, offsets, options.fastSaved);
  uint32_t characters = 0;
  for (const auto& piece : pieces) characters += static_cast<uint32_t>(piece.text.size());
  putU32(word, 0x18, kTextStart);
  // Taken before stale text and padding are appended, so it marks the end of the real text.
  putU32(word, 0x1C, static_cast<uint32_t>(word.size()));
  putU32(word, 0x4C, characters);
  std::string staleClx;
  if (options.staleTable) {
    const std::vector<Piece> stale = {{u"STALE TEXT", true}};
    // The stale run's offset is the present end of the stream, so this table must be built before
    // the run is appended.
    staleClx = clx(stale, {static_cast<uint32_t>(word.size())}, false);
    word += runBytes(stale[0]);
  }
  if (word.size() < options.minimumSize) word.resize(options.minimumSize, '\0');
  const uint32_t fcClx = 0x200;
  // Records the final length, hence its place after the stale text and the padding.
  putU32(word, 0x40, static_cast<uint32_t>(word.size()));
  putU32(word, 418, fcClx);
  putU32(word, 422, static_cast<uint32_t>(mainClx.size()));

  addStream("WordDocument", word);
  addStream(options.table1 ? "1Table" : "0Table", tableStream(mainClx, fcClx));
  // The stale table takes the name that the table flag does not select.
  if (options.staleTable) addStream(options.table1 ? "0Table" : "1Table", tableStream(staleClx, fcClx));
  addStream("\x01" "CompObj", std::string(106, '\x01'));
  addStream("\x05" "SummaryInformation", std::string(4096 - 512, '\x05'));
  addStorage("ObjectPool");
}

std::string cCompoundFileMaker::rawClx(const std::vector<RawPiece>& pieces)
{
  std::string bytes = "\x02";
  append32(bytes, static_cast<uint32_t>(4 + 12 * pieces.size()));
  // A piece's cpStart counts for the first piece alone; later starts are the previous cpEnd. No
  // pieces give a table with the single position 0.
  append32(bytes, pieces.empty() ? 0 : pieces.front().cpStart);
  for (const RawPiece& piece : pieces) append32(bytes, piece.cpEnd);
  for (const RawPiece& piece : pieces) {
    put16(bytes, bytes.size(), 0);
    append32(bytes, piece.fc);
    put16(bytes, bytes.size(), 0);
  }
  return bytes;
}

// Offsets in a hand-written clx must allow for the text starting at 0x600: fc 0x600 for 16-bit
// text, 0x40000C00 for 8-bit text. The flags word stays zero, which selects "0Table".
void cCompoundFileMaker::addWordDocumentWithClx(const std::string& text, const std::string& clx, uint32_t wordSize)
{
  std::string word(kTextStart, '\0');
  put16(word, 0, 0xA5EC);
  putU32(word, 418, 0x40);
  putU32(word, 422, static_cast<uint32_t>(clx.size()));
  word += text;
  if (word.size() < wordSize) word.resize(wordSize, '\0');
  addStream("WordDocument", word);
  addStream("0Table", std::string(0x40, '\0') + clx);
}

std::u16string cCompoundFileMaker::field(const std::u16string& instruction, const std::u16string& result)
{
  return u"\x13" + instruction + u"\x14" + result + u"\x15";
}

std::u16string cCompoundFileMaker::tableRow(const std::vector<std::u16string>& cells)
{
  std::u16string row;
  for (const std::u16string& cell : cells) row += cell + u"\x07";
  return row + u"\x07";
}

// Only noted here; build() applies it, so the stream may be added later. A name that matches no
// entry changes nothing.
void cCompoundFileMaker::damage(eDamage kind, const std::string& name) { m_damage.push_back({kind, name}); }

std::string cCompoundFileMaker::build() const
{
  const uint32_t sectorSize = m_majorVersion == 4 ? 4096 : 512;
  const uint32_t perFat = sectorSize / 4;

  // The mini stream and its table.
  std::string miniStream;
  std::vector<uint32_t> miniFat;
  std::vector<uint32_t> start(m_entries.size(), kEnd);
  std::vector<std::vector<uint32_t>> miniChains(m_entries.size());
  std::vector<Chain> chains;  // 0 directory, 1 mini table, 2 mini stream, then the large streams
  chains.resize(3);
  std::vector<int> chainOf(m_entries.size(), -1);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    // Storages and empty streams take no sectors: their start stays kEnd and their chain list
    // empty, which the damage step relies on.
    if (entry.type != 2 || entry.bytes.empty()) continue;
    if (entry.bytes.size() >= kMiniCutoff) {
      chainOf[i] = static_cast<int>(chains.size());
      chains.push_back({entry.bytes, {}});
      continue;
    }
    // Mini sectors are numbered on from the last stream. After a first stream of 106 bytes, which
    // takes sectors 0 and 1, the next one starts at 2.
    const uint32_t first = static_cast<uint32_t>(miniFat.size());
    const uint32_t units = unitsOf(entry.bytes.size(), kMiniSize);
    for (uint32_t u = 0; u < units; ++u) {
      miniChains[i].push_back(first + u);
      miniFat.push_back(u + 1 < units ? first + u + 1 : kEnd);
    }
    start[i] = first;
    miniStream += entry.bytes;
    // Pads to a whole mini sector, which keeps sector n at byte 64n for the streams that follow.
    miniStream.resize(size_t(miniFat.size()) * kMiniSize, '\0');
  }
  chains[2].bytes = miniStream;

  // The directory tree: a balanced tree over the names in their order.
  std::vector<size_t> order(m_entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return nameBefore(m_entries[a].name, m_entries[b].name); });
  std::vector<uint32_t> left(m_entries.size(), kFree), right(m_entries.size(), kFree);
  // Makes the middle name the parent of the two halves and returns its directory number, or kFree
  // for an empty range. For six names the top is the third, with two below it on the left and
  // three on the right.
  std::function<uint32_t(int, int)> tree = [&](int low, int high) -> uint32_t {
    if (low > high) return kFree;
    const int middle = (low + high) / 2;
    const size_t entry = order[static_cast<size_t>(middle)];
    left[entry] = tree(low, middle - 1);
    right[entry] = tree(middle + 1, high);
    return static_cast<uint32_t>(entry + 1);  // entry 0 is the root
  };
  const uint32_t top = tree(0, static_cast<int>(order.size()) - 1);
  for (const Damage& d : m_damage) {
    // The siblings are written out later, so changing them here is enough. Top is a directory
    // number, one more than the entry's index.
    if (d.kind == eTreeLoop && top != kFree) left[top - 1] = right[top - 1] = top;
  }

  const uint32_t directoryEntries = static_cast<uint32_t>(m_entries.size()) + 1;
  chains[0].bytes.assign(size_t(unitsOf(size_t(directoryEntries) * 128, sectorSize)) * sectorSize, '\0');
  // Filled now to learn how many sectors the table needs; the contents are written again once
  // damage has been applied.
  for (uint32_t i = 0; i < miniFat.size(); ++i) append32(chains[1].bytes, miniFat[i]);
  chains[1].bytes.resize(size_t(unitsOf(chains[1].bytes.size(), sectorSize)) * sectorSize, '\xFF');

  // Sectors: the allocation table first, then the chains' sectors taken in turn, then the
  // double-indirect sectors. The table's own size depends on the total, hence the loop.
  uint32_t dataSectors = 0;
  for (const Chain& chain : chains) dataSectors += unitsOf(chain.bytes.size(), sectorSize);
  uint32_t fatSectors = 1, difatSectors = 0;
  // Table sectors take up entries themselves. With 128 data sectors of 512 bytes, one table sector
  // makes 129 in total, which needs two; two make 130, which still fits, and the loop ends. The
  // needs grow from pass to pass, so it settles.
  for (;;) {
    const uint32_t total = dataSectors + fatSectors + difatSectors;
    const uint32_t needFat = unitsOf(total, perFat);
    const uint32_t needDifat = needFat > 109 ? unitsOf(needFat - 109, perFat - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const uint32_t totalSectors = dataSectors + fatSectors + difatSectors;
  std::vector<uint32_t> fat(size_t(fatSectors) * perFat, kFree);
  for (uint32_t s = 0; s < fatSectors; ++s) fat[s] = kFatMark;
  uint32_t next = fatSectors;
  std::vector<uint32_t> remaining(chains.size());
  for (size_t c = 0; c < chains.size(); ++c) remaining[c] = unitsOf(chains[c].bytes.size(), sectorSize);
  // Each pass gives one sector to every chain that still needs some. With one table sector and
  // chains of 1, 1 and 3 sectors, the third chain gets 3, 4 and 5, and longer chains would
  // alternate.
  for (bool placed = true; placed;) {
    placed = false;
    for (size_t c = 0; c < chains.size(); ++c) {
      if (remaining[c] == 0) continue;
      --remaining[c];
      chains[c].sectors.push_back(next++);
      placed = true;
    }
  }
  for (uint32_t s = 0; s < difatSectors; ++s) fat[next + s] = kDifatMark;
  for (const Chain& chain : chains) {
    for (size_t k = 0; k < chain.sectors.size(); ++k)
      fat[chain.sectors[k]] = k + 1 < chain.sectors.size() ? chain.sectors[k + 1] : kEnd;
  }
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (chainOf[i] >= 0) start[i] = chains[size_t(chainOf[i])].sectors.front();

  // Damage to the chains, in the mini table for small streams.
  for (const Damage& d : m_damage) {
    if (d.kind == eTreeLoop) continue;
    if (d.kind == eDirectoryLoop) {
      // A directory of one sector ends up pointing at itself.
      fat[chains[0].sectors.back()] = chains[0].sectors.front();
      continue;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].name != d.name) continue;
      const bool mini = chainOf[i] < 0;
      const std::vector<uint32_t>& sectors = mini ? miniChains[i] : chains[size_t(chainOf[i])].sectors;
      std::vector<uint32_t>& table = mini ? miniFat : fat;
      if (sectors.empty()) continue;
      if (d.kind == eChainLoop) table[sectors.back()] = sectors.front();
      // The start in the directory stays right; it is the link out of the first sector that leads
      // 100 past the count of sectors or mini sectors.
      if (d.kind == eSectorBeyondFile) table[sectors.front()] = (mini ? uint32_t(miniFat.size()) : totalSectors) + 100;
    }
  }
  // The entry count is unchanged, so the table keeps its size and the sectors already assigned to
  // it still fit.
  chains[1].bytes.clear();
  for (uint32_t value : miniFat) append32(chains[1].bytes, value);
  chains[1].bytes.resize(size_t(unitsOf(chains[1].bytes.size(), sectorSize)) * sectorSize, '\xFF');

  // The directory: the root, then the entries in the order they were added.
  std::string& directory = chains[0].bytes;
  auto writeEntry = [&](uint32_t index, const std::string& name, uint8_t type, uint32_t l, uint32_t r, uint32_t child,
                        uint32_t first, uint64_t size) {
    const size_t at = size_t(index) * 128;
    for (size_t k = 0; k < name.size() && k < 31; ++k) put16(directory, at + 2 * k, uint8_t(name[k]));
    // The length is in bytes and includes the terminator: "WordDocument" has 12 characters and
    // gives 26.
    put16(directory, at + 64, static_cast<uint32_t>((std::min<size_t>(name.size(), 31) + 1) * 2));
    directory[at + 66] = static_cast<char>(type);
    directory[at + 67] = 1;  // black
    putU32(directory, at + 68, l);
    putU32(directory, at + 72, r);
    putU32(directory, at + 76, child);
    putU32(directory, at + 116, first);
    putU32(directory, at + 120, static_cast<uint32_t>(size));
    putU32(directory, at + 124, static_cast<uint32_t>(size >> 32));
  };
  for (uint32_t index = directoryEntries; index < chains[0].bytes.size() / 128; ++index)
    writeEntry(index, "", 0, kFree, kFree, kFree, kEnd, 0);
  // The root carries the start and size of the mini stream, and its child is the top of the tree.
  writeEntry(0, "Root Entry", 5, kFree, kFree, top, miniStream.empty() ? kEnd : chains[2].sectors.front(),
             miniStream.size());
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    // Slot i + 1 must match the numbers the tree builder handed out, because siblings refer to
    // each other by slot.
    writeEntry(static_cast<uint32_t>(i + 1), entry.name, entry.type, left[i], right[i], kFree,
               entry.type == 2 ? start[i] : kEnd, entry.bytes.size());
  }

  // The header.
  std::string file(sectorSize, '\0');
  const std::string signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  file.replace(0, 8, signature);
  put16(file, 24, 0x003E);
  put16(file, 26, static_cast<uint32_t>(m_majorVersion));
  put16(file, 28, 0xFFFE);
  // Sector sizes are stored as powers of two: 12 for 4096 and 9 for 512, and below it 6 for mini
  // sectors of 64.
  put16(file, 30, m_majorVersion == 4 ? 12 : 9);
  put16(file, 32, 6);
  putU32(file, 40, m_majorVersion == 4 ? static_cast<uint32_t>(chains[0].sectors.size()) : 0);
  putU32(file, 44, fatSectors);
  putU32(file, 48, chains[0].sectors.front());
  putU32(file, 56, kMiniCutoff);
  putU32(file, 60, miniFat.empty() ? kEnd : chains[1].sectors.front());
  putU32(file, 64, static_cast<uint32_t>(chains[1].sectors.size()));
  const uint32_t firstDifat = fatSectors + dataSectors;
  putU32(file, 68, difatSectors > 0 ? firstDifat : kEnd);
  putU32(file, 72, difatSectors);
  // The allocation table fills the first sectors of the file, so its k-th sector is simply sector
  // k.
  for (uint32_t k = 0; k < 109; ++k) putU32(file, 76 + 4 * k, k < fatSectors ? k : kFree);

  // The sectors in file order.
  std::vector<const char*> sectorData(totalSectors, nullptr);
  // These pointers reach into the chains' strings, so the chains must not change from here on.
  for (const Chain& chain : chains)
    for (size_t k = 0; k < chain.sectors.size(); ++k) sectorData[chain.sectors[k]] = chain.bytes.data() + k * sectorSize;
  std::vector<size_t> sectorBytes(totalSectors, 0);
  for (const Chain& chain : chains)
    for (size_t k = 0; k < chain.sectors.size(); ++k)
      sectorBytes[chain.sectors[k]] = std::min<size_t>(sectorSize, chain.bytes.size() - k * sectorSize);
  file.reserve(size_t(totalSectors + 1) * sectorSize);
  for (uint32_t s = 0; s < totalSectors; ++s) {
    std::string sector(sectorSize, '\0');
    if (s < fatSectors) {
      for (uint32_t k = 0; k < perFat; ++k) putU32(sector, 4 * k, fat[size_t(s) * perFat + k]);
    } else if (s >= firstDifat) {
      const uint32_t d = s - firstDifat;
      for (uint32_t k = 0; k + 1 < perFat; ++k) {
        // A double-indirect sector lists perFat - 1 table sectors and keeps its last word for the
        // next one. With 512-byte sectors the first starts at index 109 and the second at 236.
        const uint32_t index = 109 + d * (perFat - 1) + k;
        putU32(sector, 4 * k, index < fatSectors ? index : kFree);
      }
      putU32(sector, 4 * (perFat - 1), d + 1 < difatSectors ? s + 1 : kEnd);
    } else if (sectorData[s] != nullptr) {
      // The last sector of a chain may be partly filled: 5000 bytes in sectors of 512 leave 392
      // for the tenth, and the rest stays zero.
      sector.replace(0, sectorBytes[s], sectorData[s], sectorBytes[s]);
    }
    file += sector;
  }
  return file;
}
