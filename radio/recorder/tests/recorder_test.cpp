// The record key's recording onto a medium, its continue check, voice labels and the
// recording for the MP3 editor, against a WAV file as the input.
#include "radio/recorder/recorder.h"

#include "app/win32any/plain_files.h"
#include "app/win32any/tests/sync_recorder.h"
#include "app/win32any/win_handles.h"
#include "radio/mp3rec/tests/recording_fixture.h"
#include "radio/mp3rec/ump_record.h"
#include "storage/media/cMedia.h"

#include <filesystem>

using namespace recording_test;

namespace {

const std::string kRecords = "/Internal Card/RUNTIME/RECORDS";
const std::string kTmp = kRecords + "/REC.tmp";
const std::string kCard = "/External Card";

// The card's folder, taken away when the recording routes the codec: the card is in the list
// of media but cannot take the file any more.
std::string g_cardToPull;

// Runs at the moment the codec is routed, after the card has been chosen as the medium but before
// the recording file is made on it. With no folder set it just passes the call on.
int pullCardAndSelectRecord(int input)
{
  if (!g_cardToPull.empty()) std::filesystem::remove_all(g_cardToPull);
  return recordSelectRecord(input);
}

class Recorder : public cRecordingTest {
protected:
  // The override of the free space outlives a test object, so it is taken back here; otherwise the
  // low figure of one test would stop recordings in the next.
  ~Recorder() override { internal_card_free_bytes_override(std::nullopt); }

  // The record key's recording of half a second; Stop is held until the recording is filed,
  // as a user's finger would be.
  void recordUntilFiled(int lineInput)
  {
    // Counted before the recording starts, so the wait below looks for one more announcement and
    // is not satisfied by those of earlier cases.
    const size_t filed = transcriptCount("MSGID_REC_FINISHED");
    // The watcher has to exist before StartRecording, which does not return until the recording
    // has ended. It presses Stop at 24000 encoded samples, half a second at 48 kHz, and gives up
    // waiting for the announcement after 20 seconds.
    cWhen stop([this] { return encodedAtLeast(24000); },
               [this, filed] {
                 m_keys.press(KBD_BIT_STOP);
                 scripted_wait_until([this, filed] { return transcriptCount("MSGID_REC_FINISHED") > filed; },
                                     std::chrono::seconds(20));
                 m_keys.release();
               });
    StartRecording(lineInput);
  }

  cMedia m_internal{eMediaTypeIntCard, eRecFolderVoice, kRecords};
};

}  // namespace

TEST_F(Recorder, ACardThatCannotTakeTheRecordingSendsItToTheInternalMemory)
{
  m_root.makeDir(kCard);
  m_board.storage().insertCard();
  settings().setInt("recmedia", 1, false);
  // Set after the card is inserted and selected, so the recorder finds it in the list of media and
  // loses it only when the codec is routed.
  g_cardToPull = m_root.hostPath(kCard);
  m_calls.audio_SelectRecord = pullCardAndSelectRecord;
  feedSine(48000, 1, 2.0, 4000);
  spoken();
  recordUntilFiled(0);
  // The path is a global and would otherwise stay set after this test.
  g_cardToPull.clear();
  EXPECT_TRUE(m_log.contains("StartRecording: /External Card is not available, recording to the internal memory"));
  EXPECT_TRUE(startsWithHeader(kRecords + "/Записи диктофона/Запись 00001.mp3"));
  EXPECT_FALSE(m_root.exists(kTmp));
  EXPECT_FALSE(m_root.exists(kCard + "/REC.tmp"));
  // The medium named is the internal memory, where the file really went, and not the card that the
  // settings ask for.
  EXPECT_EQ(spoken(), (spoken_test::Ids{"RECORD_START", "REC_FINISHED", "INTERNAL_MEMORY", "silence", "RECFOLDER_VOICE"}));
}

// The medium fills up once the recording's header is written.
bool fullAtRecTmp(const std::string& hostPath)
{
  std::error_code error;
  // The length is tested first because size() - 8 would wrap round for a shorter path. The slash
  // in the compared ending keeps out names that merely end in REC.tmp.
  return hostPath.size() >= 8 && hostPath.compare(hostPath.size() - 8, 8, "/REC.tmp") == 0 &&
         std::filesystem::file_size(hostPath, error) > 0;
}

TEST_F(Recorder, ARecordingThatFillsItsMediumLeavesNoTemporaryFile)
{
  m_root.makeDir(kCard);
  m_board.storage().insertCard();
  struct Case {
    const char* name;
    int recmedia;
    std::string tmp;
  } cases[] = {
      {"internal memory", 0, kTmp},
      {"SD card", 1, kCard + "/REC.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setInt("recmedia", c.recmedia, false);
    feedSine(48000, 1, 2.0, 4000);
    m_log.clear();
    spoken();
    // The previous fault hook is kept and put back before the checks, so that the failing writes
    // are limited to this recording.
    const IoWriteFault before = io_set_write_fault(fullAtRecTmp);
    {
      // Ends the recording at half a second if the write error has not ended it by then. The inner
      // block makes sure the watcher is gone before the fault hook is changed back.
      cWhen stop([this] { return encodedAtLeast(24000); }, [this] { m_keys.hold(KBD_BIT_STOP, 1); });
      StartRecording(0);
    }
    io_set_write_fault(before);
    // Rules out a recording that failed at the start, before half a second of sound was encoded.
    EXPECT_TRUE(encodedAtLeast(24000)) << "the medium filled up during the recording";
    EXPECT_TRUE(m_log.contains("StartRecording: recording failed with 1"));
    EXPECT_FALSE(m_root.exists(c.tmp)) << "no space is kept by a recording that failed";
    // Checked for the card too: a card that fills up part way does not lead to a file in the
    // internal memory, unlike a card that is missing at the start.
    EXPECT_FALSE(m_root.exists(kRecords + "/Записи диктофона/Запись 00001.mp3"));
    const spoken_test::Ids said = spoken();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "REC_ERROR");
  }
}

TEST_F(Recorder, TheContinueCheckStopsOnKeysLimitAndSpace)
{
  // 8 GiB is far above the 100 MiB that a recording needs to go on, and 50 MiB is below it.
  constexpr uint64_t kPlenty = uint64_t{8} << 30;
  constexpr uint64_t kLow = uint64_t{50} << 20;
  constexpr uint16_t kFuncPlay = KBD_BIT_FUNCTION | KBD_BIT_PLAY;
  // With the hold flag set, both Function and Play must stay down, so Play alone ends the
  // recording. A limit of 0 means none, as 100000 samples still go on. The limit itself already
  // stops: 999 of 1000 goes on, 1000 does not. The last row has no samples, so low space stops a
  // recording at once.
  struct Case {
    const char* name;
    bool hold;
    uint16_t keys;
    uint32_t limit;
    uint64_t samples;
    uint64_t freeBytes;
    int goOn;
  } cases[] = {
      {"nothing held", false, 0, 0, 100000, kPlenty, 1},
      {"Function+Play still held", true, kFuncPlay, 0, 100000, kPlenty, 1},
      {"Function let go", true, KBD_BIT_PLAY, 0, 100000, kPlenty, 0},
      {"both let go", true, 0, 0, 100000, kPlenty, 0},
      {"Stop", false, KBD_BIT_STOP, 0, 100000, kPlenty, 0},
      {"below the limit", false, 0, 1000, 999, kPlenty, 1},
      {"at the limit", false, 0, 1000, 1000, kPlenty, 0},
      {"under 100 MiB free", false, 0, 0, 0, kLow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    internal_card_free_bytes_override(c.freeBytes);
    m_keys.press(c.keys);
    RecordStopContext context;
    // The fields not set here keep the context's own defaults.
    context.holdFlag = c.hold;
    context.sampleLimit = c.limit;
    EXPECT_EQ(RecordContinueCheck(&context, c.samples), c.goOn);
    m_keys.release();
  }
}

TEST_F(Recorder, ARecordingRoutesTheCodecAndTakesTheSourcesQuality)
{
  // `before` lists the board requests expected ahead of the recording. The microphone turns
  // pass-through off and selects input 0; the line input sets the volume, selects input 1 and then
  // turns pass-through on.
  struct Case {
    int lineInput;
    int quality;
    int bitrate;
    int rate;
    std::vector<std::string> before;
  } cases[] = {
      {0, 0, 32, 22050, {"passthrough 0", "record 0"}},
      {0, 2, 320, 48000, {"passthrough 0", "record 0"}},
      {1, 1, 128, 48000, {"volume", "record 1", "passthrough 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineInput);
    settings().setInt(c.lineInput ? "fm_quality" : "voice_quality", c.quality, false);
    // The input has the format that the quality asks for: two channels for the line input and one
    // for the microphone. The decoded file has two channels in both cases.
    feedSine(c.rate, c.lineInput ? 2 : 1, 2.0, 4000);
    // The bridge sends a pass-through change only; start from the other state.
    cBoardCtl::getInstance(true).audioSetPassThrough(c.lineInput == 0);
    // Throws away the request that the line above may have caused, leaving the list to the
    // recording's own.
    cBoardRequests::instance().take();
    m_log.clear();
    // Starts as the opposite of what is expected, which proves that the call writes the flag
    // itself. No keys are down at the start, so it must come back false.
    bool hold = true;
    int result = -1;
    {
      // Stops after one second's worth of samples, out of the two seconds fed.
      cWhen stop([&] { return encodedAtLeast(static_cast<uint64_t>(c.rate)); }, [this] { m_keys.press(KBD_BIT_STOP); });
      result = try_record_onto_selected_media(m_internal, c.lineInput, &hold);
    }
    m_keys.release();
    EXPECT_EQ(result, eUmpRecordOk);
    EXPECT_FALSE(hold);
    EXPECT_TRUE(m_log.contains("try_record_onto_selected_media: record quality " + std::to_string(c.quality)));
    EXPECT_TRUE(startsWithHeader(kTmp));
    const sDecoded decoded = decode(kTmp);
    EXPECT_EQ(decoded.rate, static_cast<DWORD>(c.rate));
    EXPECT_EQ(decoded.channels, 2u);
    EXPECT_NEAR(decoded.bitrate, c.bitrate, 1);
    // Allows a tenth of the second to be missing: at 22050 Hz at least 19845 frames must decode.
    EXPECT_GE(decoded.frames(), static_cast<size_t>(c.rate) * 9 / 10);

    // The route is set before the recording and the codec's defaults come back after it, with
    // the LED blinking in between and on at the end. Pass-through requests that change nothing
    // are not sent.
    std::vector<std::string> requests;
    // A run of LED requests shrinks to its first, since the number of blinks depends on timing:
    // "led 1", "led 0", "led 1", "volume" becomes "led 1", "volume". The test for an empty list
    // comes before back(), which needs an element.
    for (const std::string& request : cBoardRequests::instance().take())
      if (request.rfind("led", 0) != 0 || requests.empty() || requests.back().rfind("led", 0) != 0)
        requests.push_back(request);
    std::vector<std::string> expected = c.before;
    for (const char* after : {"led 1", "volume"}) expected.push_back(after);
    // Only the line input had pass-through on. After the microphone it is off already, so
    // restoring it sends nothing.
    if (c.lineInput != 0) expected.push_back("passthrough 0");
    expected.push_back("record 1");
    EXPECT_EQ(requests, expected);
  }
}

TEST_F(Recorder, HeldFunctionPlayMakesAShortNoteThatEndsOnRelease)
{
  feedSine(48000, 1, 2.0, 4000);
  // Pressed before the call, because the keys down at its start decide whether this is a held
  // note. The flag starts false and must come back true.
  m_keys.press(KBD_BIT_FUNCTION | KBD_BIT_PLAY);
  bool hold = false;
  int result = -1;
  {
    // Letting go of both keys is what ends this recording; no Stop is pressed.
    cWhen release([this] { return encodedAtLeast(24000); }, [this] { m_keys.release(); });
    result = try_record_onto_selected_media(m_internal, 0, &hold);
  }
  EXPECT_EQ(result, eUmpRecordOk);
  EXPECT_TRUE(hold);
  EXPECT_GT(decode(kTmp).frames(), 0u);
}

TEST_F(Recorder, AMissingMediumGivesItsResult)
{
  // No folder is made for this disk, so the medium is known by its path but is not there.
  const cMedia card(eMediaTypeUsb, eRecFolderNone, "/USB Disk");
  // Stop is already down, so a recording that started by mistake would end instead of running on.
  m_keys.press(KBD_BIT_STOP);
  bool hold = true;
  EXPECT_EQ(try_record_onto_selected_media(card, 0, &hold), eUmpRecordNoMedium);
  EXPECT_FALSE(hold);
}

TEST_F(Recorder, AnyKeyEndsAVoiceLabelWhichIsMovedOntoItsPath)
{
  const std::string target = "/Internal Card/RUNTIME/LABELS/station 1.mp3";
  // An old label is in place, so the move has to replace a file and not just create one.
  m_root.writeFile(target, "old label");
  feedSine(22050, 1, 2.0, 4000);
  settings().setInt("voice_quality", 0, false);
  bool recorded = false;
  // Notes at each sync how many times the end had been announced by then. A note of "0" therefore
  // proves that the sync came before the announcement.
  cSyncRecorder syncs([this] { return std::to_string(transcriptCount("MSGID_REC_FINISHED")); });
  {
    // Play is used because it does not stop an ordinary recording; here any key does. 11025
    // samples are half a second at 22050 Hz.
    cWhen play([this] { return encodedAtLeast(11025); }, [this] { m_keys.hold(KBD_BIT_PLAY, 1); });
    recorded = record_voice_label_file(target);
  }
  EXPECT_TRUE(recorded);
  // The label and its name are on the medium before it is announced.
  const cSyncRecorder::sSync* data = syncs.find(m_root.hostPath("/Internal Card/RUNTIME/rec.tmp"), false);
  // The sound is looked up under its temporary name and the new name under the label's folder,
  // because the file is synced before the move and the folder after it.
  const cSyncRecorder::sSync* name = syncs.find(m_root.hostPath("/Internal Card/RUNTIME/LABELS"), true);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(data->note, "0");
  EXPECT_EQ(name->note, "0");
  // The size at the sync equals the final size, so no sound was written after the file had been
  // synced.
  EXPECT_EQ(static_cast<uint64_t>(data->size), std::filesystem::file_size(m_root.hostPath(target)));
  EXPECT_TRUE(startsWithHeader(target));
  EXPECT_EQ(decode(target).rate, 22050u);
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/rec.tmp"));
  EXPECT_TRUE(m_log.contains("record_voice_label: record quality 0"));
  const spoken_test::Ids said = spoken();
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said.front(), "RECORD_START");
  EXPECT_EQ(said.back(), "REC_FINISHED");
}

TEST_F(Recorder, AVoiceLabelThatCannotBeMovedIsDropped)
{
  // A plain file stands where the label's folder would go, so the folder cannot be made and the
  // move fails although the recording itself succeeds.
  m_root.writeFile("/Internal Card/RUNTIME/plain", "a file in place of a folder");
  feedSine(48000, 1, 2.0, 4000);
  bool recorded = true;
  {
    cWhen stop([this] { return encodedAtLeast(24000); }, [this] { m_keys.hold(KBD_BIT_STOP, 1); });
    recorded = record_voice_label_file("/Internal Card/RUNTIME/plain/sub/label.mp3");
  }
  EXPECT_FALSE(recorded);
  // The temporary file is deleted after the failed move too, so a label that could not be filed
  // takes up no space.
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/rec.tmp"));
  EXPECT_EQ(spoken().back(), "REC_ERROR");
}

TEST_F(Recorder, TheEditorsRecordingTakesTheFormatItIsGiven)
{
  const std::string path = "/Internal Card/RUNTIME/RECORDS/edit.mp3";
  m_root.writeFile(path, "the old part");
  // The rate passed here matches the one asked of the recorder below; the quality settings play no
  // part in this recording.
  feedSine(22050, 1, 2.0, 4000);
  bool recorded = false;
  {
    cWhen stop([this] { return encodedAtLeast(11025); }, [this] { m_keys.press(KBD_BIT_STOP); });
    recorded = RecordForMp3Edit(path, 1, 32, 22050);
  }
  m_keys.release();
  EXPECT_TRUE(recorded);
  // The old text is not MP3 sound, so a file that decodes at the given format shows that the
  // recording took its place.
  const sDecoded decoded = decode(path);
  EXPECT_EQ(decoded.rate, 22050u);
  EXPECT_NEAR(decoded.bitrate, 32, 1);
  EXPECT_EQ(spoken(), (spoken_test::Ids{"RECORD_START", "REC_FINISHED"}));
}

TEST_F(Recorder, AFailedEditorsRecordingIsDeleted)
{
  const std::string path = "/Internal Card/RUNTIME/RECORDS/edit.mp3";
  m_root.writeFile(path, "the old part");
  // No key press is prepared, so the call has to come back by itself when the format is refused.
  feedSine(48000, 2, 1.0, 4000);
  // No layer III bit rate of 100 kbit/s.
  EXPECT_FALSE(RecordForMp3Edit(path, 2, 100, 48000));
  // The earlier content at this path goes as well: a failure leaves no file, neither the old part
  // nor a broken new one.
  EXPECT_FALSE(m_root.exists(path));
  // The start is announced before the format is refused, and the failure is said as ERROR, not as
  // the REC_ERROR of the other recordings.
  EXPECT_EQ(spoken(), (spoken_test::Ids{"RECORD_START", "ERROR"}));
}

TEST_F(Recorder, ALineInputRecordingIsFiledByTheJack)
{
  known({"RECFOLDER_FM", "RECFOLDER_LIN_IN"});
  // The source is the line input in both cases; the plug alone decides between the line-input
  // folder and the radio folder.
  struct Case {
    bool plug;
    const char* folder;
    const char* said;
  } cases[] = {
      {true, "Записи с линейного входа", "RECFOLDER_LIN_IN"},
      {false, "Записи радиоприёмника", "RECFOLDER_FM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    lineInPlugged() = c.plug;
    feedSine(48000, 2, 2.0, 4000);
    m_log.clear();
    spoken();
    recordUntilFiled(1);
    // Both cases expect number 00001, since numbering starts afresh in each folder.
    EXPECT_TRUE(startsWithHeader(kRecords + "/" + c.folder + "/Запись 00001.mp3"));
    EXPECT_FALSE(m_root.exists(kTmp));
    EXPECT_EQ(spoken(), (spoken_test::Ids{"RECORD_START", "REC_FINISHED", "INTERNAL_MEMORY", "silence", c.said}));
  }
}
