// The synthesiser glue: one Babile utterance into a sample sink, its log lines, its failures,
// and the one-time RHVoice initialisation with its sample callback.
#include "sound/speech/synth_glue.h"

#include "platform/rhvoice/rhvoice.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sink that counts and keeps what it gets, and stops after `stopAfter` calls (0: never).
struct sSink {
  int calls = 0;
  int stopAfter = 0;
  std::vector<int16_t> samples;

  static int take(void* user, int count, const int16_t* samples)
  {
    auto* sink = static_cast<sSink*>(user);
    ++sink->calls;
    sink->samples.insert(sink->samples.end(), samples, samples + count);
    return sink->stopAfter != 0 && sink->calls >= sink->stopAfter ? 0 : 1;
  }
};

int synthesise(sSink& sink, const char* text1251)
{
  sBabileOutput* output = babile_output_create(sSink::take, &sink);
  EXPECT_NE(nullptr, output);
  const int result = synthMore(babile_engine(), *output, text1251);
  babile_output_release(output);
  return result;
}

// The voice loading that start-up begins beside its other steps: an utterance made while it may
// still run waits for it and is as long as every later one.
TEST(SynthGlue, UtteranceDuringThePreloadWaitsForItAndSoundsTheSame)
{
  const char* text = "\xe4\xe0 \xe4\xe0";  // "да да" in Windows-1251
  babile_engine_preload();
  babile_engine_preload();  // a second call while it runs starts nothing more
  sSink first;
  EXPECT_EQ(1, synthesise(first, text));
  babile_engine_preload_join();  // already joined by the utterance: returns at once
  sSink later;
  EXPECT_EQ(1, synthesise(later, text));
  // The voice varies a few samples from one utterance to the next, not more.
  EXPECT_GT(later.samples.size(), 2048u);
  EXPECT_NEAR(double(first.samples.size()), double(later.samples.size()), 0.05 * double(later.samples.size()));
}

TEST(SynthGlue, DeliversTheWholeUtteranceAndLogsIt)
{
  struct Case {
    const char* text;
    const char* logged;
  };
  // "да" and "проверка связи" in Windows-1251: ten characters are logged whole, more are cut.
  const Case cases[] = {
      {"\xe4\xe0 \xe4\xe0 \xe4\xe0 \xe4", "'\xe4\xe0 \xe4\xe0 \xe4\xe0 \xe4' length 10 took"},
      {"\xe4\xe0 \xe4\xe0 \xe4\xe0 \xe4\xe0", "'\xe4\xe0 \xe4\xe0 \xe4\xe0 \xe4...' length 11 took"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    cLogCapture log;
    sSink sink;
    EXPECT_EQ(1, synthesise(sink, c.text));
    EXPECT_GT(sink.samples.size(), 2048u) << "several blocks of speech";
    EXPECT_GE(sink.calls, 2) << "the final flush read reaches the sink too";
    EXPECT_TRUE(log.contains(std::string("synthMore finished. ") + c.logged)) << c.logged;
    EXPECT_TRUE(log.contains("BABILE_readText: phrase '"));
  }
}

TEST(SynthGlue, SinkThatStopsEndsTheUtteranceAtOnce)
{
  sSink sink;
  sink.stopAfter = 1;
  EXPECT_EQ(0, synthesise(sink, "\xef\xf0\xee\xe2\xe5\xf0\xea\xe0 \xf1\xe2\xff\xe7\xe8"));
  EXPECT_EQ(1, sink.calls) << "no further read and no flush";
}

TEST(SynthGlue, EngineThatCannotStartGivesZeroWithoutSamples)
{
  sBabileEngine& engine = babile_engine();
  BABILE_DbDescriptor missing{};
  BABILE_DbEntry databases[] = {{"MBR", &missing}, {"", nullptr}};
  engine.init.allDatabases = databases;
  cLogCapture log;
  sSink sink;
  EXPECT_EQ(0, synthesise(sink, "\xe4\xe0"));
  engine.init.allDatabases = nullptr;
  EXPECT_EQ(0, sink.calls);
  EXPECT_TRUE(log.contains("synthMore: BABILE_initEx failed"));
}

TEST(SynthGlue, VolumesAreClampedWhenStored)
{
  babile_engine_set_volumes(-9, 12);
  EXPECT_EQ(-6, babile_engine().relNarrVolume);
  EXPECT_EQ(6, babile_engine().relSynthVolume);
  babile_engine_set_volumes(-2, 3);
  EXPECT_EQ(-2, babile_engine().relNarrVolume);
  EXPECT_EQ(3, babile_engine().relSynthVolume);
}

TEST(RhvoiceGlue, InitialisesOnceWithTheDefaultParameters)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Voices/RHVoice-M1/voice.info", "name=M1\n");
  EXPECT_EQ(0, RHVoice_initialize_simple("\\Internal Card\\Voices\\Missing")) << "no voice there";
  EXPECT_EQ(16000, RHVoice_initialize_simple("\\Internal Card\\Voices\\RHVoice-M1"));
  EXPECT_FLOAT_EQ(20.0f, RHVoice_get_rate());
  EXPECT_FLOAT_EQ(50.0f, RHVoice_get_pitch());
  EXPECT_FLOAT_EQ(100.0f, RHVoice_get_volume());
  EXPECT_EQ(1, RHVoice_get_variant());

  RHVoice_set_rate(70.0f);
  EXPECT_EQ(16000, RHVoice_initialize_simple("\\Internal Card\\Voices\\Missing")) << "the stored rate";
  EXPECT_FLOAT_EQ(70.0f, RHVoice_get_rate()) << "the library is not touched again";
}

TEST(RhvoiceGlue, SampleCallbackCopiesWhatFits)
{
  struct Case {
    int used;
    int count;
    int result;
    int usedAfter;
    bool overflow;
  };
  const Case cases[] = {{0, 3, 1, 3, false}, {2, 3, 0, 4, true}, {4, 1, 0, 4, true}, {1, 0, 1, 1, false}};
  const short input[] = {11, 22, 33};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "used " << c.used << " count " << c.count);
    short storage[4] = {0, 0, 0, 0};
    sRhvoiceBuffer buffer{storage, 4, c.used, false};
    EXPECT_EQ(c.result, rhvoice_sample_callback(input, c.count, &buffer));
    EXPECT_EQ(c.usedAfter, buffer.used);
    EXPECT_EQ(c.overflow, buffer.overflow);
    if (c.usedAfter > c.used) {
      EXPECT_EQ(input[0], storage[c.used]);
    }
  }
}

}  // namespace
