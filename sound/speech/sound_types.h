// Small types shared by the speech channel and the phrase builder: who speaks (sound profile),
// which keys break a phrase's tasks (key mode) and why a task ended (break reason).
#pragma once

// Sound profile of a spoken phrase: picks the rate and volume settings of its tasks.
enum eSoundProfile {
  eSoundProfileNarrator = 2,  // prompts: rate_aloud, rel_narr_vol
  eSoundProfileSynth = 3,     // document reading: rate_synth, rel_synth_vol
};

// Key mode of a phrase; the channel uses it as the key kind of the phrase's tasks.
enum PhraseKeyMode {
  ePhraseKeyStandard = 0,     // key set A
  ePhraseKeyUnbreakable = 1,  // no key breaks a task (set A still breaks between chunks)
  ePhraseKeyReading = 2,      // key set B
  ePhraseKeyHelp = 3,         // key set C
};

// Results of the channel's task calls: 0 done, else why the task ended.
enum eSpeechBreak {
  eSpeechBreakNone = 0,
  eSpeechBreakKey = 1,
  eSpeechBreakSpeed = 2,
  eSpeechBreakError = 3,
};
