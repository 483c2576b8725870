// The byte-wise receiver: frame limits, ETX inside payloads, text frames and their padding,
// frames in pieces, and that a dropped frame leaves the receiver ready for the next.
#include "connectivity/bluetooth/cBtReceiver.h"
#include "connectivity/bluetooth/tests/bt_fakes.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

namespace bt_test {
namespace {

// A delivered frame with its own copy of the payload.
struct sFrame {
  BtFrameHeader header;
  Bytes payload;
};

// Stands in for the packet consumer and keeps the two deliveries apart: binary frames go to
// frames, and decoded text frames go to packets.
class cRecordingSink : public cBtPacketSink {
public:
  void ParseResponse(const BtFrameHeader& header, const uint8_t* payload) override
  {
    // The payload is copied out during the call, so later bytes fed to the receiver cannot change
    // what a test compares.
    frames.push_back({header, Bytes(payload, payload + header.wPayloadlen)});
  }
  void ParseNewPacket2(const uint8_t* packet, size_t length) override { packets.emplace_back(packet, packet + length); }

  std::vector<sFrame> frames;
  std::vector<Bytes> packets;
};

// The sink is declared before the receiver because the receiver is constructed with it and must
// not outlive it.
class BtReceiverTest : public ::testing::Test {
protected:
  void feed(const Bytes& bytes) { m_receiver.bt_Serial_clb(bytes.data(), bytes.size()); }

  cLogCapture m_log;
  cRecordingSink m_sink;
  cBtReceiver m_receiver{m_sink};
};

Bytes counting(size_t size, uint8_t first = 0)
{
  Bytes bytes(size);
  // The cast wraps past 255: with a first value of 0x10, the byte at index 240 is 0 again. Long
  // payloads therefore run through every byte value, including those of the frame marks.
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

TEST_F(BtReceiverTest, TakesTheLargestPayloadWhole)
{
  const Bytes payload = counting(339, 0x10);
  feed(binaryFrame(0x52, 0x32, payload));
  ASSERT_EQ(m_sink.frames.size(), 1u);
  EXPECT_EQ(m_sink.frames[0].header.wPayloadlen, 339);
  EXPECT_EQ(m_sink.frames[0].payload, payload);
  EXPECT_EQ(m_receiver.rxState(), cBtReceiver::eRxIdle);
}

TEST_F(BtReceiverTest, DropsAnOversizedPayloadAtItsFirstByteAndTakesTheNextFrame)
{
  Bytes frame = binaryFrame(0x52, 0x32, counting(340));
  // The six bytes before the payload. The receiver accepts them although they announce 340 bytes,
  // and it gives up only when frame[6], the first payload byte, arrives.
  const Bytes header(frame.begin(), frame.begin() + 6);
  feed(header);
  EXPECT_EQ(m_receiver.rxState(), cBtReceiver::eRxBinary);
  feed({frame[6]});
  EXPECT_TRUE(m_log.contains("Error wPayloadlen"));
  EXPECT_EQ(m_receiver.rxState(), cBtReceiver::eRxIdle);

  // Proves that the refused frame left nothing behind: this one is the only frame delivered.
  feed(binaryFrame(0x52, 0x33, {7}));
  ASSERT_EQ(m_sink.frames.size(), 1u);
  EXPECT_EQ(m_sink.frames[0].header.bOpcode, 0x33);
}

TEST_F(BtReceiverTest, KeepsAnEtxInsideThePayload)
{
  // Both frame marks appear as plain data, so the end of the frame has to come from the announced
  // length and not from the first ETX seen.
  const Bytes payload{0x01, kBtEtx, kBtEtx, 0x02, kBtStx, 0x11};
  feed(binaryFrame(0x91, 2, payload));
  ASSERT_EQ(m_sink.frames.size(), 1u);
  EXPECT_EQ(m_sink.frames[0].payload, payload);
}

TEST_F(BtReceiverTest, DropsAFrameWithAWrongChecksum)
{
  Bytes frame = binaryFrame(0x52, 0x32, {1, 2});
  // Flips one bit of the sixth byte, the checksum, and leaves type, opcode, length and payload as
  // they were.
  frame[5] ^= 0x01;
  feed(frame);
  EXPECT_TRUE(m_sink.frames.empty());
  EXPECT_TRUE(m_log.contains("Error m_InPacket.bChecksum != "));
  feed(binaryFrame(0x52, 0x32, {1, 2}));
  EXPECT_EQ(m_sink.frames.size(), 1u);
}

TEST_F(BtReceiverTest, DropsAFrameThatNeverEnds)
{
  // A length of 339 whose ETX never comes: the 345th byte overflows the buffer.
  Bytes frame = binaryFrame(0x52, 0x32, counting(339, 0x20));
  // Overwrites the closing ETX, the last byte of the frame.
  frame.back() = 0x55;
  feed(frame);
  EXPECT_TRUE(m_log.contains("Error m_PacketIndex"));
  EXPECT_TRUE(m_sink.frames.empty());
  EXPECT_EQ(m_receiver.rxState(), cBtReceiver::eRxIdle);
}

TEST_F(BtReceiverTest, JoinsFramesArrivingInPieces)
{
  Bytes stream = binaryFrame(0x91, 1);
  const Bytes text = stackWorking();
  stream.insert(stream.end(), text.begin(), text.end());
  const Bytes second = binaryFrame(0x52, 0x32, counting(40));
  stream.insert(stream.end(), second.begin(), second.end());
  // The same receiver takes the stream once for each piece size, so every pass also relies on the
  // previous one having ended idle. Small pieces split headers and marks, while 64 bytes carry the
  // end of one frame and the start of the next together.
  for (size_t piece : {1u, 2u, 3u, 7u, 64u}) {
    SCOPED_TRACE(piece);
    m_sink.frames.clear();
    m_sink.packets.clear();
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece is cut to what is left of the stream.
      feed(Bytes(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + piece))));
    }
    ASSERT_EQ(m_sink.frames.size(), 2u);
    EXPECT_EQ(m_sink.frames[1].payload, counting(40));
    ASSERT_EQ(m_sink.packets.size(), 1u);
    EXPECT_EQ(m_sink.packets[0], eventPacket(0x60, {2}));
  }
}

// For a delivered case decodedSize counts, and for a dropped one logged does. The other field is
// not looked at.
struct sTextCase {
  const char* name;
  std::string text;
  bool delivered;
  size_t decodedSize;
  const char* logged;
};

class BtReceiverTextTest : public BtReceiverTest, public ::testing::WithParamInterface<sTextCase> {};

TEST_P(BtReceiverTextTest, DecodesOrDrops)
{
  const sTextCase& c = GetParam();
  feed(textFrame(c.text));
  ASSERT_EQ(m_sink.packets.size(), c.delivered ? 1u : 0u);
  if (c.delivered) {
    EXPECT_EQ(m_sink.packets[0].size(), c.decodedSize);
    // Encoding the result again must give the text back. Encoding adds padding, so only the first
    // c.text.size() characters are compared, which lets the unpadded cases match.
    EXPECT_EQ(base64_encode_std(m_sink.packets[0].data(), c.decodedSize).substr(0, c.text.size()), c.text);
  } else {
    EXPECT_TRUE(m_log.contains(c.logged));
  }
  EXPECT_EQ(m_receiver.rxState(), cBtReceiver::eRxIdle);
  // The receiver takes the next frame either way.
  feed(stackWorking());
  EXPECT_EQ(m_sink.packets.back(), eventPacket(0x60, {2}));
}

std::string base64Of(size_t bytes)
{
  const Bytes data = counting(bytes, 0x40);
  return base64_encode_std(data.data(), data.size());
}

std::string unpadded(std::string text)
{
  // The text must contain a '=', since erase() throws when given npos. Sizes of 64 and 1 are not
  // multiples of three, so both are padded.
  text.erase(text.find_first_of('='));
  return text;
}

// The limit lies on decoded bytes as well as on characters. 64 bytes make 88 characters with
// padding or 86 without, and both pass. 66 bytes also make 88 characters but decode to too much,
// and an 89th character is refused for length alone. "QAQ" gives two bytes, while the fifth
// character of "QUFBQ" holds only six bits and completes no byte.
INSTANTIATE_TEST_SUITE_P(
    BtFrames, BtReceiverTextTest,
    ::testing::Values(sTextCase{"Padded88", base64Of(64), true, 64, ""},
                      sTextCase{"Unpadded86", unpadded(base64Of(64)), true, 64, ""},
                      sTextCase{"Unpadded3", unpadded(base64Of(1)) + "Q", true, 2, ""},
                      sTextCase{"Unpadded88TooLong", base64Of(66), false, 0, "base64_decode error ETX"},
                      sTextCase{"Chars89", base64Of(66) + "A", false, 0, "too big pqacket"},
                      sTextCase{"ForeignCharacter", "AAA*", false, 0, "base64_decode error ETX"},
                      sTextCase{"OneLoneCharacter", "QUFB" "Q", false, 0, "base64_decode error ETX"}),
    [](const ::testing::TestParamInfo<sTextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bt_test
