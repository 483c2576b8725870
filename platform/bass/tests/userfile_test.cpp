// Streams over the caller's file procedures: stalls of unbuffered reads, the end, unknown
// lengths, and the order of closing, joining and FREE syncs when such a stream is freed.
#include "platform/bass/bass.h"
#include "platform/bass/tests/bass_test_support.h"
#include "platform/bass/tests/scripted_source.h"
#include "platform/clock/clock.h"

#include <atomic>
#include <future>
#include <ostream>

using namespace bass_test;

namespace {

constexpr int kUserFileRate = 8000;

class cBassUserFileTest : public cBassTest {
protected:
  // Two seconds of mono PCM in a WAV image.
  std::string m_wav = makeWav(kUserFileRate, 1, 2 * kUserFileRate);
  std::string m_pcm = wavData(m_wav);
};

struct sSyncLog {
  std::mutex mutex;
  std::vector<std::pair<DWORD, DWORD>> fired; // (sync kind, data)
  void add(DWORD kind, DWORD data) {
    std::lock_guard<std::mutex> lock(mutex);
    fired.emplace_back(kind, data);
  }
  bool has(DWORD kind, DWORD data) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(fired.begin(), fired.end(), std::make_pair(kind, data)) != fired.end();
  }
};

template <DWORD kKind>
void CALLBACK logSync(HSYNC, DWORD, DWORD data, void* user) {
  static_cast<sSyncLog*>(user)->add(kKind, data);
}

TEST_F(cBassUserFileTest, UnbufferedDecodingWaitsForHeldBackDataThenEnds) {
  cScriptedSource source(m_wav);
  source.holdBack(m_wav.size() / 2);
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, BASS_STREAM_DECODE, cScriptedSource::procs(), &source);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  sSyncLog syncs;
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, logSync<BASS_SYNC_END>, &syncs);

  auto decoded = std::async(std::launch::async, [stream] { return decodeAll(stream); });
  EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED; }));
  source.release(m_wav.size());
  EXPECT_EQ(decoded.get(), m_pcm);
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  EXPECT_TRUE(waitFor([&] { return syncs.has(BASS_SYNC_END, 0); }));
}

// With buffering, a read of 0 bytes is the end of the file.
TEST_F(cBassUserFileTest, BufferedReadOfNothingIsTheEnd) {
  cScriptedSource source(m_wav);
  source.holdBack(44 + 4000);
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_DECODE, cScriptedSource::procs(), &source);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(decodeAll(stream), m_pcm.substr(0, 4000));
}

// Without a length or seeking the stream still plays front to back.
TEST_F(cBassUserFileTest, UnknownLengthAndFailingSeekPlayFrontToBack) {
  for (DWORD flags : {DWORD{0}, BASS_STREAM_BLOCK}) {
    cScriptedSource source(m_wav);
    source.hideLengthAndSeek();
    HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, BASS_STREAM_DECODE | flags,
                                               cScriptedSource::procs(), &source);
    sFreeAtExit guard{stream};
    ASSERT_NE(stream, 0u) << flags;
    EXPECT_EQ(decodeAll(stream), m_pcm) << flags;
    EXPECT_TRUE(BASS_StreamFree(stream));
    EXPECT_EQ(source.closes(), 1);
  }
}

TEST_F(cBassUserFileTest, PlayedStreamStallsAndGoesOnWhenDataArrives) {
  clock_set_time_scale(20);
  cScriptedSource source(m_wav);
  source.holdBack(44 + m_pcm.size() / 4);
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, 0, cScriptedSource::procs(), &source);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  sSyncLog syncs;
  BASS_ChannelSetSync(stream, BASS_SYNC_STALL, 0, logSync<BASS_SYNC_STALL>, &syncs);
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, logSync<BASS_SYNC_END>, &syncs);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));

  ASSERT_TRUE(waitFor([&] { return syncs.has(BASS_SYNC_STALL, 0); }));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STALLED);
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), m_pcm.size() / 4);
  EXPECT_FALSE(syncs.has(BASS_SYNC_END, 0));

  source.release(m_wav.size());
  EXPECT_TRUE(waitFor([&] { return syncs.has(BASS_SYNC_STALL, 1); }));
  EXPECT_TRUE(waitFor([&] { return syncs.has(BASS_SYNC_END, 0); }));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), m_pcm.size());
}

// A close procedure may still ask about its stream: the decoder's length once it has decoded
// everything (a filter that indexes a download does so).
TEST_F(cBassUserFileTest, CloseProcedureCanStillAskTheStreamsLength) {
  cScriptedSource source(m_wav);
  source.hideLengthAndSeek();
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_DECODE, cScriptedSource::procs(), &source);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  QWORD lengthInClose = 0;
  source.setOnClose([&] { lengthInClose = BASS_ChannelGetLength(stream, BASS_POS_BYTE); });
  EXPECT_EQ(decodeAll(stream), m_pcm);
  ASSERT_TRUE(BASS_StreamFree(stream));
  EXPECT_EQ(lengthInClose, m_pcm.size());
  EXPECT_FALSE(BASS_StreamFree(stream));
}

// The close procedure is not the library's to call when it refused the data.
TEST_F(cBassUserFileTest, RefusedDataIsNotClosed) {
  cScriptedSource source(std::string(3000, '\x11'));
  EXPECT_EQ(BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, 0, cScriptedSource::procs(), &source), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  EXPECT_EQ(source.closes(), 0);
}

struct sFreeCase {
  const char* name;
  bool fromSync;    // freed from inside an END sync
  bool blockedRead; // a read of a buffered stream waits for data that only the close ends
};

void PrintTo(const sFreeCase& c, std::ostream* out) {
  *out << c.name << " {fromSync " << (c.fromSync ? "true" : "false") << ", blockedRead "
       << (c.blockedRead ? "true" : "false") << "}";
}

class cBassFreeOrderTest : public cBassUserFileTest, public ::testing::WithParamInterface<sFreeCase> {};

void CALLBACK noteFree(HSYNC, DWORD, DWORD, void* user) { static_cast<cScriptedSource*>(user)->note("free"); }

void CALLBACK freeFromSync(HSYNC, DWORD channel, DWORD, void* user) {
  auto* source = static_cast<cScriptedSource*>(user);
  source->note(BASS_StreamFree(channel) ? "freed" : "not freed");
}

TEST_P(cBassFreeOrderTest, CloseThenFeederThenFreeSyncs) {
  clock_set_time_scale(20);
  cScriptedSource source(m_wav);
  if (GetParam().blockedRead) source.holdBack(44 + 8000);
  // Only buffered reads may wait for data; an unbuffered one says "not yet" instead.
  const DWORD system = GetParam().blockedRead ? STREAMFILE_BUFFER : STREAMFILE_NOBUFFER;
  HSTREAM stream = BASS_StreamCreateFileUser(system, 0, cScriptedSource::procs(), &source);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  if (GetParam().blockedRead) source.blockAtHoldBack();
  BASS_ChannelSetSync(stream, BASS_SYNC_FREE, 0, noteFree, &source);
  if (GetParam().fromSync) BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, freeFromSync, &source);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));

  if (GetParam().blockedRead) {
    ASSERT_TRUE(waitFor([&] { return source.blockedInRead(); }));
  }
  // From a sync, the sync notes that StreamFree returned; FREE syncs run after it.
  std::vector<std::string> expected{"close", "freed", "free"};
  if (!GetParam().fromSync) {
    EXPECT_TRUE(BASS_StreamFree(stream));
    expected = {"close", "free"};
  }
  ASSERT_TRUE(waitFor([&] { return source.events().size() == expected.size(); }));
  EXPECT_EQ(source.events(), expected);
  EXPECT_FALSE(BASS_ChannelPlay(stream, FALSE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(BassFreeCases, cBassFreeOrderTest,
                         ::testing::Values(sFreeCase{"while_playing", false, false},
                                           sFreeCase{"from_end_sync", true, false},
                                           sFreeCase{"while_read_blocks", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The close procedure of an unbuffered stream may free what its read uses: it runs only once a
// read that is running when the stream is freed has returned, however long that read takes.
class cSlowSource {
public:
  explicit cSlowSource(std::string bytes) : m_bytes(std::move(bytes)) {}

  static const BASS_FILEPROCS* procs() {
    static const BASS_FILEPROCS table{closeProc, lengthProc, readProc, nullptr};
    return &table;
  }

  // What the procedures did, in order, kept outside the source so that it outlives it.
  struct sJournal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    bool slowReads = false;
    void add(const std::string& event) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
      }
      changed.notify_all();
    }
    bool has(const std::string& event) {
      std::lock_guard<std::mutex> lock(mutex);
      return std::find(events.begin(), events.end(), event) != events.end();
    }
  };
  sJournal* journal = nullptr;

private:
  static void CALLBACK closeProc(void* user) {
    auto* self = static_cast<cSlowSource*>(user);
    self->journal->add("close");
    delete self;
  }
  static QWORD CALLBACK lengthProc(void* user) { return static_cast<cSlowSource*>(user)->m_bytes.size(); }
  static DWORD CALLBACK readProc(void* buffer, DWORD length, void* user) {
    auto* self = static_cast<cSlowSource*>(user);
    sJournal& journal = *self->journal;
    {
      std::unique_lock<std::mutex> lock(journal.mutex);
      if (journal.slowReads) {
        journal.events.push_back("slow read");
        journal.changed.notify_all();
        // Longer than any grace the library might give: a close that comes meanwhile is early.
        journal.changed.wait_for(lock, std::chrono::seconds(1),
                                 [&] { return std::find(journal.events.begin(), journal.events.end(), "close") !=
                                              journal.events.end(); });
      }
    }
    const size_t count = std::min<size_t>(length, self->m_bytes.size() - self->m_position);
    memcpy(buffer, self->m_bytes.data() + self->m_position, count);
    self->m_position += count;
    journal.add("read returned");
    return count == 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(count);
  }

  std::string m_bytes;
  size_t m_position = 0;
};

TEST_F(cBassUserFileTest, UnbufferedStreamIsClosedOnlyAfterASlowReadHasReturned) {
  cSlowSource::sJournal journal;
  auto* source = new cSlowSource(m_wav);
  source->journal = &journal;
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, BASS_STREAM_DECODE, cSlowSource::procs(), source);
  ASSERT_NE(stream, 0u);
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    journal.slowReads = true;
    journal.events.clear();
  }
  auto decoding = std::async(std::launch::async, [stream] { return decodeAll(stream); });
  ASSERT_TRUE(waitFor([&] { return journal.has("slow read"); }));
  EXPECT_TRUE(BASS_StreamFree(stream));
  decoding.get();
  std::lock_guard<std::mutex> lock(journal.mutex);
  ASSERT_GE(journal.events.size(), 3u);
  EXPECT_EQ(journal.events[0], "slow read");
  EXPECT_EQ(journal.events[1], "read returned");
  EXPECT_EQ(journal.events.back(), "close");
}

} // namespace
