// The play-context stack: who handles the speed keys, the rewind count mode each owner sets,
// and what the stack logs when pushes and pops do not pair up.
#include "speech_fixture.h"

#include "app/keyboard/kbd.h"
#include "keyhub/btnhub.h"
#include "sound/speech/speech_keys.h"

namespace {

using PlayContexts = SpeechFixture;

// Both flags are read afresh on each call. In these tests speech handling the speed keys reads as
// 1 in the first flag, and an owner that took them as 0. The second is 1 while a document context
// is on top.
void expect_flags(int bySpeech, int docMode)
{
  EXPECT_EQ(bySpeech, g_speedKeysBySpeech.load());
  EXPECT_EQ(docMode, g_speedDocMode.load());
}

// Publishes the Function+Plus word and takes what the subscription queued (0 for nothing).
int speed_key_reaches(HANDLE subscription)
{
  // Polling takes the word out of the queue, so a later 0 means that nothing new arrived, not that
  // an old word was missed.
  btnhub_dispatch_scancode(SCAN_SPEED_FASTER);
  return btnhub_poll(subscription, 1);
}

TEST_F(PlayContexts, PushAndPopHandTheSpeedKeysBetweenOwners)
{
  // The empty stack already reads 1 and 0. Pushing g_playCtxPrompts therefore changes neither
  // flag, and since speech keeps the keys there is no subscription to return.
  expect_flags(1, 0);
  EXPECT_EQ(nullptr, SoundChannelPushContext(g_playCtxPrompts, "menu.cpp", 10, nullptr));
  expect_flags(1, 0);

  const HANDLE player = SoundChannelPushContext(g_playCtxRewind2, "player.cpp", 20, nullptr);
  ASSERT_NE(nullptr, player) << "an owner that takes the speed keys gets a subscription";
  expect_flags(0, 0);
  EXPECT_EQ(2, kbd_get_count_mode());
  EXPECT_EQ(SCAN_SPEED_FASTER, speed_key_reaches(player));

  // The document context gives the keys back to speech although the player is still below it, so
  // the top entry alone decides the flags and the count mode.
  EXPECT_EQ(nullptr, SoundChannelPushContext(g_playCtxDocument, "reader.cpp", 30, nullptr));
  expect_flags(1, 1);
  EXPECT_EQ(0, kbd_get_count_mode());
  EXPECT_EQ(0, speed_key_reaches(player)) << "the covered owner's subscription is suspended";

  // Pops run in the reverse order of the pushes. The file and line passed here name the popping
  // place and need not equal those of the push (31 here, 30 there).
  SoundChannelPopContext("reader.cpp", 31);
  expect_flags(0, 0);
  EXPECT_EQ(2, kbd_get_count_mode()) << "the count mode from before the push comes back";
  EXPECT_EQ(SCAN_SPEED_FASTER, speed_key_reaches(player)) << "and the owner hears the keys again";

  SoundChannelPopContext("player.cpp", 21);
  expect_flags(1, 0);
  EXPECT_EQ(0, kbd_get_count_mode());
  SoundChannelPopContext("menu.cpp", 11);
  expect_flags(1, 0);
  EXPECT_FALSE(m_log.contains("stack is empty!"));
}

TEST_F(PlayContexts, PushFlagsBuildsAContextWithoutRewind)
{
  // A starting mode of 1 makes both halves visible: 0 after the push is the context's own mode,
  // and 1 after the pop is the restored one.
  kbd_set_count_mode(1);
  const HANDLE owner = SoundChannelPushFlags(0, 1, "file.cpp", 5, nullptr, nullptr);
  EXPECT_NE(nullptr, owner);
  expect_flags(0, 1);
  EXPECT_EQ(0, kbd_get_count_mode());
  SoundChannelPopContext("file.cpp", 6);
  EXPECT_EQ(1, kbd_get_count_mode());
}

TEST_F(PlayContexts, PopOnAnEmptyStackIsLoggedAndHarmless)
{
  // With nothing to restore, the pop falls back to flags 1 and 0 and count mode 0. Starting from 2
  // shows that the mode is really set and not merely left alone.
  kbd_set_count_mode(2);
  SoundChannelPopContext("stray.cpp", 77);
  EXPECT_TRUE(m_log.contains("cSoundChannelLockStatic::_speedHandlingPop from stray.cpp:77: stack is empty!"));
  expect_flags(1, 0);
  EXPECT_EQ(0, kbd_get_count_mode());
}

TEST_F(PlayContexts, SpeedResetEmptiesTheStackAndLogsWhatWasLeft)
{
  // Interception is switched off first so that the 1 expected after the reset can only come from
  // the reset.
  EnableInterceptScancodes(0);
  SoundChannelPushContext(g_playCtxPrompts, "a.cpp", 1, nullptr);
  const HANDLE owner = SoundChannelPushContext(g_playCtxRewind1, "b.cpp", 2, nullptr);
  SoundChannelSpeedReset();
  // Each entry left behind is logged with the place of its push. DISABLED marks the one that had
  // taken the keys from speech, ENABLED the one that had left them there.
  EXPECT_TRUE(m_log.contains("_speedHandlingReset: stack not empty! pop hangling DISABLED from b.cpp:2"));
  EXPECT_TRUE(m_log.contains("_speedHandlingReset: stack not empty! pop hangling ENABLED from a.cpp:1"));
  expect_flags(1, 0);
  EXPECT_EQ(1, g_interceptSpeedKeys.load());
  EXPECT_EQ(0, kbd_get_count_mode());
  EXPECT_EQ(0, speed_key_reaches(owner)) << "the left owner's subscription is gone";
  // The entry from a.cpp was never popped, yet this pop finds nothing, which proves that the reset
  // emptied the stack.
  SoundChannelPopContext("a.cpp", 3);
  EXPECT_TRUE(m_log.contains("stack is empty!"));
}

TEST_F(PlayContexts, MissingHandlerIsLoggedOnlyWhenTheOwnerTakesTheKeys)
{
  // This context leaves the keys with speech, so no handler is needed and the log must not mention
  // this push at all.
  cSoundChannelLockStatic::instance().PlayContextPush(g_playCtxPrompts, "ok.cpp", 1, PLAYCONTEXT_NO_HANDLER, nullptr);
  EXPECT_EQ(0u, m_log.count("ok.cpp:1"));
  const HANDLE owner =
      cSoundChannelLockStatic::instance().PlayContextPush(g_playCtxOwnKeys, "bad.cpp", 9, PLAYCONTEXT_NO_HANDLER, nullptr);
  EXPECT_NE(nullptr, owner) << "the keys are still subscribed, without a callback";
  // The message is spelled as single bytes. A hex escape swallows every hex digit that follows it,
  // so take care when placing a digit or a letter from a to f directly after one.
  EXPECT_TRUE(m_log.contains("cSoundChannelLockStatic::PlayContextPush: "
                             "\xee\xe1\xf0\xe0\xe1\xee\xf2\xf7\xe8\xea \xea\xed\xee\xef\xee\xea "
                             "\xf1\xea\xee\xf0\xee\xf1\xf2\xe8 \xed\xe5 \xe7\xe0\xe4\xe0\xed. bad.cpp:9"));
  EXPECT_EQ(SCAN_SPEED_FASTER, speed_key_reaches(owner));
}

}  // namespace
