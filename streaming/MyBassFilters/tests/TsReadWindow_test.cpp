// The demultiplexer's byte window over an input that hands out a few bytes at a time, as a
// download does: contiguous requests are served across refills, jumps reposition the input.
#include "streaming/MyBassFilters/TsReadWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class cPiecewiseInput : public cTsReadWindow::cRefill {
public:
  explicit cPiecewiseInput(size_t size) : bytes(size) {
    // The i / 509 term breaks the 256-byte period of i * 13: bytes 0 and 256 are both 0, but byte
    // 512 is 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + i / 509);
  }
  bool refillSeek(uint64_t to) override {
    ++seeks;
    // A refused seek still counts and leaves position alone; seeking exactly to the end is
    // accepted. So position never passes bytes.size(), and the subtraction in refillRead cannot
    // wrap.
    if (to > bytes.size()) return false;
    position = to;
    return true;
  }
  size_t refillRead(unsigned char* into, size_t room, size_t wanted) override {
    EXPECT_LE(wanted, room);
    // Ignores wanted and hands out at most 100 bytes, so a longer request needs several refills;
    // at the end it returns 0.
    const size_t count = std::min({kPiece, room, bytes.size() - position});
    std::memcpy(into, bytes.data() + position, count);
    position += count;
    return count;
  }

  static constexpr size_t kPiece = 100;
  std::vector<unsigned char> bytes;
  size_t position = 0;
  int seeks = 0;
};

TEST(TsReadWindowTest, ServesRequestsAcrossRefillsAndJumps) {
  cPiecewiseInput input(300000);
  cTsReadWindow window;
  EXPECT_EQ(window.read_at(0, 188, input), nullptr);  // nothing allocated yet
  ASSERT_TRUE(window.allocate());
  struct Read {
    uint64_t position;
    size_t n;
    bool served;
    // Cumulative, so the rows depend on their order: 50 + 188 ends at 238, where the next row
    // continues without a seek, and the refused jump to 400000 still raises 4 to 5.
    int seeks;  // repositionings of the input so far
  } reads[] = {
      {0, 208, true, 0},        {0, 188, true, 0},       {188, 188, true, 0},     {376, 1000, true, 0},
      {100, 50, true, 1},       {5000, 188, true, 2},    {50, 188, true, 3},      {238, 131072, true, 3},
      {0, cTsReadWindow::kCapacity + 1, false, 3},       {299900, 100, true, 4},  {299900, 101, false, 4},
      {300000, 1, false, 4},    {400000, 1, false, 5},   {10, 5, true, 6},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(testing::Message() << r.position << "+" << r.n);
    const unsigned char* got = window.read_at(r.position, r.n, input);
    // Stops at the first mismatch, since later rows build on the window's state.
    ASSERT_EQ(got != nullptr, r.served);
    if (got != nullptr) {
      EXPECT_EQ(std::memcmp(got, input.bytes.data() + r.position, r.n), 0);
    }
    EXPECT_EQ(input.seeks, r.seeks);
  }
  window.release();
  EXPECT_FALSE(window.allocated());
}

}  // namespace
