// The buffered byte reader: bytes in order across refills, stepping back over a refill, the
// end and error markers, and the mapping of work done onto the caller's percentages with its
// stop latch.
#include "documents/txt/cBufferedFileReader.h"
#include "documents/txt/tests/txt_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Checks a byte reader on real files, and its progress arithmetic without one. The file tests open
// a source, pull bytes with nextByte() and tell data from the markers by sign: 0 and up is a byte,
// below zero is the end or an error. The progress tests set a range before reporting, and a
// recording callback shows which percentages reach the caller. A subclass overrides readBlock(),
// through which the blocks come in, to place an error at a chosen byte. The sizes and offsets rest
// on blocks of 8192 bytes.
class BufferedFileReader : public cTxtFixture {};

// Bytes that differ from their neighbours so that a misplaced byte shows.
std::string patternBytes(size_t count) {
  std::string bytes(count, '\0');
  // i * 7 alone repeats every 256 bytes, so blocks in the wrong order would look right. Adding i /
  // 256 shifts each stretch by one: byte 0 is 0, byte 256 is 1 and byte 8192 is 32.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

TEST_F(BufferedFileReader, GivesEveryByteInOrderThenTheEndMarker) {
  // The sizes lie around one block: 8192 fills it exactly, so the end shows only when a refill
  // brings nothing, and 8193 leaves a single byte for the second block.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{30000}}) {
    SCOPED_TRACE(size);
    const std::string bytes = patternBytes(size);
    cBufferedFileReader reader(nullptr, nullptr);
    ASSERT_TRUE(reader.open(writeSource(bytes)));
    EXPECT_EQ(reader.fileSize(), size);
    std::string read;
    // The longer patterns hold every value from 0 to 255, so a byte 0xFF handed over as -1 would
    // end this loop too early.
    for (int32_t byte = reader.nextByte(); byte >= 0; byte = reader.nextByte()) read += static_cast<char>(byte);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(reader.nextByte(), cBufferedFileReader::kEndMarker);
    EXPECT_EQ(reader.nextByte(), cBufferedFileReader::kEndMarker);
  }
}

TEST_F(BufferedFileReader, StepsBackOverSixteenBytesAcrossARefill) {
  const std::string bytes = patternBytes(20000);
  cBufferedFileReader reader(nullptr, nullptr);
  ASSERT_TRUE(reader.open(writeSource(bytes)));
  for (size_t i = 0; i < 8192; ++i) reader.nextByte();
  // The next byte needs a refill; the sixteen bytes before it must survive it.
  EXPECT_EQ(reader.nextByte(), static_cast<unsigned char>(bytes[8192]));
  // 8193 bytes have been read, so 17 steps lead back to 8176: over the byte after the refill and
  // the sixteen before it.
  for (int i = 0; i < 17; ++i) reader.stepBack();
  std::string again;
  for (int i = 0; i < 17; ++i) again += static_cast<char>(reader.nextByte());
  EXPECT_EQ(again, bytes.substr(8176, 17));
}

TEST_F(BufferedFileReader, StepBackAtTheStartStaysThere) {
  cBufferedFileReader reader(nullptr, nullptr);
  ASSERT_TRUE(reader.open(writeSource("ab")));
  reader.stepBack();
  EXPECT_EQ(reader.nextByte(), 'a');
}

TEST_F(BufferedFileReader, WithoutAFileGivesTheErrorMarker) {
  cBufferedFileReader reader(nullptr, nullptr);
  EXPECT_EQ(reader.nextByte(), cBufferedFileReader::kErrorMarker);
  // A failed open must give the error marker and not the end marker, or a missing file would pass
  // for an empty one.
  EXPECT_FALSE(reader.open(cu_cp1251_to_unicode("/External Card/missing.txt")));
  EXPECT_EQ(reader.nextByte(), cBufferedFileReader::kErrorMarker);

  ASSERT_TRUE(reader.open(writeSource("xyz")));
  EXPECT_EQ(reader.nextByte(), 'x');
  reader.close();
  EXPECT_EQ(reader.fileSize(), 0u);
  EXPECT_EQ(reader.nextByte(), cBufferedFileReader::kErrorMarker);
}

TEST_F(BufferedFileReader, AFolderIsNoFile) {
  // The folder is named like a text file and does exist, so open() has to refuse it for what it
  // is.
  m_root.makeDir("/External Card/folder.txt");
  cBufferedFileReader reader(nullptr, nullptr);
  EXPECT_FALSE(reader.open(cu_cp1251_to_unicode("/External Card/folder.txt")));
}

// Reads the first `goodReads` blocks, then fails as a damaged card does, after handing over
// `lastBytes` bytes in the first failing read.
class cFailingReader : public cBufferedFileReader {
public:
  cFailingReader(int goodReads, uint32_t lastBytes)
      : cBufferedFileReader(nullptr, nullptr), m_goodReads(goodReads), m_lastBytes(lastBytes) {}

protected:
  bool readBlock(void* buffer, uint32_t count, uint32_t& bytesRead) override {
    if (m_goodReads-- > 0) return cBufferedFileReader::readBlock(buffer, count, bytesRead);
    // The last bytes are delivered together with the failure, so bytesRead can be above zero on a
    // false result. Later calls ask for 0 bytes and fail with nothing.
    cBufferedFileReader::readBlock(buffer, std::min(count, m_lastBytes), bytesRead);
    m_lastBytes = 0;
    return false;
  }

private:
  int m_goodReads;
  uint32_t m_lastBytes;
};

TEST_F(BufferedFileReader, AReadErrorShowsAfterTheBytesReadBeforeIt) {
  struct Case {
    int goodReads;
    uint32_t bytesBeforeFailure;
    size_t expectedBytes;
  };
  // One good block and 100 bytes handed over with the error give 8192 + 100 = 8292 bytes before
  // the marker; in the first case the marker comes at once.
  const Case cases[] = {{0, 0, 0}, {1, 0, 8192}, {1, 100, 8292}};
  const std::string bytes = patternBytes(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goodReads * 1000 + c.bytesBeforeFailure);
    cFailingReader reader(c.goodReads, c.bytesBeforeFailure);
    ASSERT_TRUE(reader.open(writeSource(bytes)));
    std::string read;
    int32_t byte = 0;
    while ((byte = reader.nextByte()) >= 0) read += static_cast<char>(byte);
    EXPECT_EQ(byte, cBufferedFileReader::kErrorMarker);
    EXPECT_EQ(read, bytes.substr(0, c.expectedBytes));
  }
}

struct Recorder {
  std::vector<int> percents;
  size_t stopAtCall = 0;  // 1-based; 0 never
  static int callback(int percent, void* context) {
    auto* self = static_cast<Recorder*>(context);
    self->percents.push_back(percent);
    // Asks for a stop at one call only and would answer 0 again afterwards, so a stop that lasts
    // has to come from the reader.
    return self->percents.size() == self->stopAtCall ? 1 : 0;
  }
};

TEST(BufferedFileReaderProgress, MapsWorkDoneOntoPercentages) {
  struct Case {
    double inputStart, inputEnd, outputStart, outputEnd, done;
    int percent;
  };
  // The share of the input range done is laid over the output range and cut to a whole number: 999
  // of 1000 over 0..90 is 89.91, reported as 89. Work outside the range is held to its ends, so
  // 5000 gives 90. An empty range has no share to compute: 7..7 gives 7, its own start. Negative
  // work is a mere stop check and arrives as -1, even for -5.
  const Case cases[] = {
      {0, 1000, 0, 90, 0, 0},       {0, 1000, 0, 90, 500, 45},  {0, 1000, 0, 90, 999, 89},
      {0, 1000, 0, 90, 5000, 90},   {100, 200, 0, 100, 50, 0},  {0, 100, 90, 100, 50, 95},
      {0, 100, 90, 100, 100, 100},  {0, 3, 0, 100, 1, 33},      {7, 7, 0, 90, 1234, 7},
      {0, -1, 0, 90, 0, 0},         {0, 1000, 0, 90, -1, -1},   {0, 1000, 0, 90, -5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputStart << ".." << c.inputEnd << " done " << c.done);
    Recorder recorder;
    cBufferedFileReader reader(Recorder::callback, &recorder);
    reader.setProgressRange(c.inputStart, c.inputEnd, c.outputStart, c.outputEnd);
    EXPECT_TRUE(reader.reportProgress(c.done));
    EXPECT_THAT(recorder.percents, ElementsAre(c.percent));
  }
}

TEST(BufferedFileReaderProgress, AStopRequestLatches) {
  Recorder recorder;
  recorder.stopAtCall = 2;
  cBufferedFileReader reader(Recorder::callback, &recorder);
  reader.setProgressRange(0, 10, 0, 100);
  EXPECT_TRUE(reader.reportProgress(1));
  // The two calls answer in opposite senses: progressBreak() gives 1 to stop, reportProgress()
  // gives true to go on.
  EXPECT_EQ(cBufferedFileReader::progressBreak(&reader, -1), 1);
  EXPECT_TRUE(reader.stopRequested());
  EXPECT_FALSE(reader.reportProgress(5));
  EXPECT_EQ(cBufferedFileReader::progressBreak(&reader, 50), 1);
  // Once stopped, the caller is not asked again.
  EXPECT_THAT(recorder.percents, ElementsAre(10, -1));
}

TEST(BufferedFileReaderProgress, WithoutACallbackNeverStops) {
  cBufferedFileReader reader(nullptr, nullptr);
  reader.setProgressRange(0, 10, 0, 100);
  // A null callback means go on, for percentages and stop checks alike.
  EXPECT_TRUE(reader.reportProgress(5));
  EXPECT_TRUE(reader.reportProgress(-1));
  EXPECT_EQ(cBufferedFileReader::progressBreak(&reader, 100), 0);
}

}  // namespace
