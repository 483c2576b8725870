// Packet-level MPEG-2 transport-stream demultiplexer. The caller owns the loop: resync, process
// the header, drain stream packets, process the payload, advance. Only AAC (ADTS) and MPEG audio
// are split into frames; other stream types are registered by codec name and delivered per PES.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace TSDemux {

constexpr uint64_t PTS_UNSET = 0x1FFFFFFFFull;
constexpr uint16_t PID_UNSET = 0xFFFF;

enum {
  AVCONTEXT_CONTINUE = 0,
  AVCONTEXT_PROGRAM_CHANGE = 1,
  AVCONTEXT_STREAM_PID_DATA = 2,
  AVCONTEXT_DISCONTINUITY = 3,
  AVCONTEXT_TS_NOSYNC = -1,
  AVCONTEXT_IO_ERROR = -2,
  AVCONTEXT_TS_ERROR = -3,
};

// Levels 0..2 (errors, warnings, information) reach stderr up to the set level.
void setDebugLevel(int level);
void debugPrint(int level, const char* format, ...);

class TSDemuxer {
public:
  virtual ~TSDemuxer() = default;
  // n contiguous bytes at an absolute position, or null at the end of input.
  virtual const unsigned char* read_at(uint64_t position, size_t n) = 0;
};

struct STREAM_PKT {
  uint16_t pid = PID_UNSET;
  size_t size = 0;
  const unsigned char* data = nullptr;
  uint64_t dts = PTS_UNSET;
  uint64_t pts = PTS_UNSET;
  uint64_t duration = 0;
  bool streamChange = false;
};

struct STREAM_INFO {
  char language[4] = {0, 0, 0, 0};
  int compositionId = 0;
  int ancillaryId = 0;
  int fpsScale = 0;
  int fpsRate = 0;
  bool interlaced = false;
  int height = 0;
  int width = 0;
  float aspect = 0;
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  int bitRate = 0;
  int bitsPerSample = 0;
};

class ElementaryStream {
public:
  ElementaryStream(uint16_t pid, uint8_t streamType, const char* codecName);
  virtual ~ElementaryStream() = default;

  const char* codecName() const { return mCodecName; }
  uint8_t streamType() const { return mStreamType; }
  bool isAudio() const;
  // Fills pkt with the next frame of the completed PES data; false when none is left.
  bool nextStreamPacket(STREAM_PKT* pkt);

  // Context side: PES assembly.
  void startPes(uint64_t pts, uint64_t dts);
  void appendPes(const unsigned char* data, size_t length);
  // Hands the open PES to the parser; also called at the end of input.
  void completePes();
  void dropPes();
  bool hasPackets() const { return mConsumed < mData.size(); }

  uint16_t pid;
  bool hasStreamInfo = false;
  STREAM_INFO streamInfo;

protected:
  struct Mark {
    size_t offset;
    uint64_t pts;
    uint64_t dts;
  };
  // Finds one frame at or after mConsumed; false leaves the rest for the next PES.
  virtual bool parse(STREAM_PKT* pkt);
  // Time stamps for a frame starting at offset; extrapolated between PES headers.
  void stampFrame(STREAM_PKT* pkt, size_t offset, uint64_t samples, int rate);
  void noteInfo(int channels, int sampleRate, int bitRate);

  std::vector<unsigned char> mData;  // completed PES bytes not yet delivered
  size_t mConsumed = 0;
  std::deque<Mark> mMarks;
  uint64_t mBasePts = PTS_UNSET;
  uint64_t mSamplesSinceBase = 0;
  bool mChanged = false;

private:
  uint8_t mStreamType;
  const char* mCodecName;
  std::vector<unsigned char> mOpen;  // the PES being assembled
  uint64_t mOpenPts = PTS_UNSET;
  uint64_t mOpenDts = PTS_UNSET;
  bool mOpenValid = false;
};

class ES_AAC : public ElementaryStream {
public:
  using ElementaryStream::ElementaryStream;

protected:
  bool parse(STREAM_PKT* pkt) override;
};

class ES_MPEG2Audio : public ElementaryStream {
public:
  using ElementaryStream::ElementaryStream;

protected:
  bool parse(STREAM_PKT* pkt) override;
};

class AVContext {
public:
  AVContext(TSDemuxer* source, uint64_t position, uint16_t channel);
  ~AVContext();
  AVContext(const AVContext&) = delete;
  AVContext& operator=(const AVContext&) = delete;

  int resync();
  int processPacketHeader();
  bool hasStreamData() const;
  ElementaryStream* currentStream() const;
  bool hasPayload() const { return mHasPayload; }
  int processPayload();
  std::vector<ElementaryStream*> streams() const;
  uint16_t programmeOfPid(uint16_t pid) const;
  ElementaryStream* streamOfPid(uint16_t pid) const;
  void startDelivery(uint16_t pid);
  void stopDelivery(uint16_t pid);
  bool isDelivering(uint16_t pid) const;
  uint64_t position() const { return mPosition; }
  void advancePacket();
  void advanceByte();
  int packetSize() const { return mPacketSize; }

private:
  enum class eKind { Pat, Pmt, Pes };
  struct PidState {
    eKind kind = eKind::Pes;
    uint16_t programme = 0xFFFF;
    int lastCc = -1;
    bool waitUnitStart = true;
    bool seenUnitStart = false;
    bool delivering = false;
    bool hasData = false;
    int pmtVersion = -1;
    bool probed = false;
    bool keepFirstPes = false;  // a probed stream buffers its first PES before delivery starts
    std::vector<unsigned char> section;
    std::unique_ptr<ElementaryStream> stream;
  };

  int detectPacketSize();
  void clearPacket();
  int processSection(PidState& state, const unsigned char* data, size_t length, bool unitStart);
  int completeSection(PidState& state);
  int parsePat(const std::vector<unsigned char>& section);
  int parsePmt(PidState& state, const std::vector<unsigned char>& section);
  bool probeAudio(PidState& state, const unsigned char* data, size_t length);
  void processPes(PidState& state, const unsigned char* data, size_t length, bool unitStart);
  PidState* current() const;

  TSDemuxer* mSource;
  uint64_t mPosition;
  uint16_t mChannel;
  int mPacketSize = 0;
  unsigned char mPacket[188];
  bool mReady = false;
  uint16_t mPid = PID_UNSET;
  bool mUnitStart = false;
  bool mHasPayload = false;
  size_t mPayloadOffset = 0;
  std::map<uint16_t, PidState> mPids;
};

}  // namespace TSDemux
