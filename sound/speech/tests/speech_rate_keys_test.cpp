// The speech-rate keys: a step is stored at once and announced when nothing speaks, steps
// pending behind a speaking phrase add up, and keys that speech does not own are ignored.
#include "speech_fixture.h"

#include "platform/clock/clock.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <thread>

namespace {

class RateKeys : public SpeechFixture {
protected:
  // The base class has already created the device root, so the phrase database can be written into
  // it. The three percent texts are Russian plural forms. The tests look only for the common part
  // MSGID_PERCENT and so do not fix which form is spoken.
  RateKeys()
  {
    cPhraseMsgDb db(m_root.hostPath("/Internal Card/bin/msg2025.db"));
    db.addText("MSGID_PERCENT1", "процент");
    db.addText("MSGID_PERCENT2", "процента");
    db.addText("MSGID_PERCENT3", "процентов");
    db.addText("MSGID_SPEED_DEFAULT", "скорость по умолчанию");
    // Without interception a speed key is ignored, as the last test here shows.
    EnableInterceptScancodes(1);
    clock_set_time_scale(10);
  }
};

TEST_F(RateKeys, KeyWhileIdleStoresTheStepAndAnnouncesIt)
{
  struct Case {
    const char* name;
    PlayContext context;
    const char* setting;
    int start;  // -1: not stored, the default applies
    int delta;
    const char* stored;
    const char* announced;  // transcript text, or null for the error signal
  };
  // Rates stay within 0 and 15: a step beyond either end keeps the value and gives the error
  // signal. Without a stored row the aloud rate counts as 7, so one step up stores 8. Settings
  // persist from case to case, so a row with start -1 must come before any other row that uses the
  // same setting.
  const Case cases[] = {
      {"faster from the default", g_playCtxPrompts, "rate_aloud", -1, +1, "8", "MSGID_PERCENT"},
      {"slower while reading", g_playCtxDocument, "rate_synth", -1, -1, "4", "MSGID_PERCENT"},
      {"reset", g_playCtxPrompts, "rate_aloud", 11, 0, "4", "MSGID_SPEED_DEFAULT"},
      {"reset while reading", g_playCtxDocument, "rate_synth", 9, 0, "4", "MSGID_SPEED_DEFAULT"},
      {"faster at the top", g_playCtxPrompts, "rate_aloud", 15, +1, "15", nullptr},
      {"slower at the bottom", g_playCtxPrompts, "rate_aloud", 0, -1, "0", nullptr},
  };
  cTranscriptReader transcript(m_transcript);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log ties the worker messages checked below to this case and not to an earlier
    // one.
    m_log.clear();
    if (c.start >= 0)
      settings().setInt(c.setting, c.start, true);
    // The context on top selects the setting that a key changes: rate_aloud for prompts,
    // rate_synth for a document. It must be pushed before the key.
    SoundChannelPushContext(c.context, __FILE__, __LINE__, nullptr);
    SoundChannelSpeedKey(c.delta);
    // The announcement runs on a worker, so it is stopped before the stored value and the log are
    // checked.
    channel().stopSpeedWorker();
    SoundChannelPopContext(__FILE__, __LINE__);

    EXPECT_EQ(c.stored, storedSetting(c.setting));
    EXPECT_TRUE(m_log.contains("cSoundChannelLockStatic::worker started, TID"));
    EXPECT_FALSE(channel().speedChangePending());
    if (c.announced) {
      EXPECT_TRUE(transcript.waitForLine(c.announced, std::chrono::seconds(1)));
    } else {
      EXPECT_TRUE(m_log.contains("cSoundChannelLockStatic::worker: beep 3 times"));
    }
  }
}

TEST_F(RateKeys, StepsPendingBehindASpeakingPhraseAddUp)
{
  // Holding the phrase lock stands in for a speaking phrase. The keys come from a second thread,
  // and joining it ensures that both steps are pending before the checks.
  channel().phraseLock();
  std::thread([] {
    SoundChannelSpeedKey(+1);
    SoundChannelSpeedKey(+1);
  }).join();
  EXPECT_TRUE(channel().speedChangePending());
  EXPECT_EQ("<none>", storedSetting("rate_aloud"));
  EXPECT_FALSE(m_log.contains("worker started")) << "no announcement while a phrase speaks";

  // Both steps are applied in one go while the lock is still held: 7 + 1 + 1 gives 9.
  channel().applySpeed(true);
  channel().phraseUnlock();
  channel().stopSpeedWorker();
  EXPECT_EQ("9", storedSetting("rate_aloud")) << "7 and two steps";
  EXPECT_TRUE(cTranscriptReader(m_transcript).waitForLine("MSGID_PERCENT", std::chrono::seconds(1)));
}

TEST_F(RateKeys, KeysSpeechDoesNotOwnAreIgnored)
{
  struct Case {
    const char* name;
    int intercept;
    PlayContext context;
  };
  // Each case breaks just one condition: the first has a context that leaves the keys to speech
  // but no interception, the second has interception but an owner that took the keys.
  const Case cases[] = {
      {"interception off", 0, g_playCtxPrompts},
      {"the player owns the keys", 1, g_playCtxRewind1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnableInterceptScancodes(c.intercept);
    SoundChannelPushContext(c.context, __FILE__, __LINE__, nullptr);
    SoundChannelSpeedKey(+1);
    channel().stopSpeedWorker();
    SoundChannelPopContext(__FILE__, __LINE__);
    EXPECT_FALSE(channel().speedChangePending());
    EXPECT_EQ("<none>", storedSetting("rate_aloud"));
  }
  // The log is not cleared inside the loop, so this one check covers both cases.
  EXPECT_FALSE(m_log.contains("worker started"));
}

}  // namespace
