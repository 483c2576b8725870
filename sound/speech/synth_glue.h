// The thin layer between the speech channel and the synthesisers: synthMore runs one Babile
// utterance in 2048-sample blocks into a sample sink; RHVoice is only initialised at start-up.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/babile/babile.h"
#include "platform/wince/wintypes.h"

// Receives a block of samples; nonzero to go on, 0 to stop the utterance.
using BabileSampleSink = int (*)(void* user, int count, const int16_t* samples);

// The program's one Babile engine record.
struct sBabileEngine {
  sBabileEngine() { init.sizeOfRecord = 72; }

  BABILE_MemParam init{};     // voice record handed to BABILE_initEx (no database list)
  int relNarrVolume = 0;      // rel_narr_vol at start-up, -6..6 (not read by synthesis)
  int relSynthVolume = 0;     // rel_synth_vol at start-up, -6..6
  int speedValue = 100;       // Babile setting 3
  int setting68Value = 100;   // Babile setting 68
  std::mutex lock;            // one utterance at a time
};

// One utterance's output: where the samples go.
struct sBabileOutput {
  BabileSampleSink sink = nullptr;
  void* user = nullptr;
  HANDLE events[2] = {nullptr, nullptr};  // manual-reset; unused by the speech channel
};

// The engine record, built on first use and kept until exit.
sBabileEngine& babile_engine();

// Stores the two relative volumes (clamped to -6..6) under the engine lock; start-up calls it.
void babile_engine_set_volumes(int relNarrVolume, int relSynthVolume);

// Loads the engine's voice on a thread of its own, so that the first utterance finds it ready
// instead of loading it on the way to the first prompt; start-up calls it once.
void babile_engine_preload();

// Waits for the loading that babile_engine_preload started, if any. The first utterance waits
// for it, and shutdown does before the program ends.
void babile_engine_preload_join();

// A new output record over the sink; null when its events cannot be made.
sBabileOutput* babile_output_create(BabileSampleSink sink, void* user);

// Releases an output record and what it holds; null is allowed.
void babile_output_release(sBabileOutput* output);

// Synthesises the zero-terminated Windows-1251 text into the output's sink. 1 when the whole
// text was delivered, 0 when the engine failed to start or the sink asked to stop. A secret
// text is logged as "***".
int synthMore(sBabileEngine& engine, sBabileOutput& output, const char* text, bool secret = false);

// Initialises RHVoice over the voice folder once; its sample rate (16000) or 0 on failure.
int RHVoice_initialize_simple(const char* voiceFolder);

// RHVoice's sample buffer: the callback's user record.
struct sRhvoiceBuffer {
  short* samples = nullptr;
  int capacity = 0;
  int used = 0;
  bool overflow = false;
};

// RHVoice's sample callback: copies what fits into the sRhvoiceBuffer `user`; 1 when all
// `count` samples fitted, else 0 with the overflow flag set.
int rhvoice_sample_callback(const short* samples, int count, void* user);
