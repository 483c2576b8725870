// What the Word conversion's tests share: a device root to put documents in, the conversion
// with its progress calls recorded, and documents whose piece table is written by hand.
#pragma once

#include "testsupport/cCompoundFileMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace doc_fixture {

constexpr const char* kDoc = "/External Card/docs/a.doc";
constexpr const char* kText = "/External Card/docs/a.txt";

struct Conversion {
  int result = 0;
  std::string text;          // the destination's bytes
  bool written = false;      // whether the destination exists
  std::vector<int> percents; // every progress call
  std::string output;        // what went to the standard output
};

// Progress calls land here; `cancelAt` (1-based) sets the cancel byte at that call.
struct ProgressLog {
  std::vector<int> percents;
  int cancelAt = 0;
  bool byteWasClear = true;
};
inline ProgressLog g_progress;

inline void recordProgress(int percent, unsigned char* cancel)
{
  g_progress.byteWasClear = g_progress.byteWasClear && *cancel == 0;
  g_progress.percents.push_back(percent);
  if (static_cast<int>(g_progress.percents.size()) == g_progress.cancelAt) *cancel = 1;
}

class cDocRoot {
public:
  cDocRoot() { m_root.makeDir("/External Card/docs"); }

  void put(const std::string& bytes) const { m_root.writeFile(kDoc, bytes); }
  const cTempDeviceRoot& root() const { return m_root; }

  // Converts kDoc into kText, with progress recorded unless `withProgress` is false.
  Conversion convert(bool withProgress = true, int cancelAt = 0) const
  {
    m_root.remove(kText);
    g_progress = ProgressLog{};
    g_progress.cancelAt = cancelAt;
    testing::internal::CaptureStdout();
    Conversion conversion;
    conversion.result = ConvertDoc2Txt(kDoc, kText, withProgress ? &recordProgress : nullptr);
    conversion.output = testing::internal::GetCapturedStdout();
    conversion.written = m_root.exists(kText);
    conversion.text = m_root.readFile(kText);
    conversion.percents = g_progress.percents;
    EXPECT_TRUE(g_progress.byteWasClear);
    return conversion;
  }

private:
  cTempDeviceRoot m_root;
};

// The bytes of 16-bit text.
inline std::string utf16le(const std::u16string& text)
{
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline void putWord(std::string& bytes, size_t offset, uint32_t value)
{
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A piece table entry written by hand: its character positions and its fc as stored.
struct RawPiece {
  uint32_t cpStart;
  uint32_t cpEnd;
  uint32_t fc;
};

// A document whose "WordDocument" holds `text` from offset 0x600 (padded to `wordSize` bytes;
// from 4096 on it lies in regular sectors) and whose "0Table" holds `clx` at offset 0x40.
inline std::string documentWithClx(const std::string& text, const std::string& clx, int version = 3,
                                   size_t wordSize = 5000)
{
  std::string word(0x600, '\0');
  word[0] = '\xEC';
  word[1] = '\xA5';
  putWord(word, 418, 0x40);
  putWord(word, 422, static_cast<uint32_t>(clx.size()));
  word += text;
  word.resize(std::max(word.size(), wordSize), '\0');
  cCompoundFileMaker maker(version);
  maker.addStream("WordDocument", word);
  maker.addStream("0Table", std::string(0x40, '\0') + clx);
  return maker.build();
}

// A Clx of a piece table alone.
inline std::string pieceTable(const std::vector<RawPiece>& pieces)
{
  std::string clx = "\x02";
  putWord(clx, 1, static_cast<uint32_t>(4 + 12 * pieces.size()));
  putWord(clx, clx.size(), pieces.empty() ? 0 : pieces.front().cpStart);
  for (const RawPiece& piece : pieces) putWord(clx, clx.size(), piece.cpEnd);
  for (const RawPiece& piece : pieces) {
    clx += std::string(2, '\0');
    putWord(clx, clx.size(), piece.fc);
    clx += std::string(2, '\0');
  }
  return clx;
}

}  // namespace doc_fixture
