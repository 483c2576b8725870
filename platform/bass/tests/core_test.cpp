// Initialisation, versions, configuration, add-on names, per-thread error codes and stale
// handles.
#include "platform/bass/bass.h"
#include "platform/bass/bass_aac.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/tests/bass_test_support.h"

#include <thread>

using namespace bass_test;

namespace {

// The high word holds the version as major and minor bytes, 0x02 and 0x04. The shift drops the low
// word, so a different revision does not fail the test.
TEST(cBassCoreTest, VersionsAreTwoPointFour) {
  EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
  EXPECT_EQ(BASS_FX_GetVersion() >> 16, 0x0204u);
}

// Uses TEST without the cBassTest fixture, whose SetUp would already have initialised the library;
// the first checks need it uninitialised.
TEST(cBassCoreTest, InitialisedOnceUntilFreed) {
  BASS_INFO info{};
  EXPECT_FALSE(BASS_GetInfo(&info));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  // A refused device must leave the library uninitialised, or the valid BASS_Init that follows
  // would fail with BASS_ERROR_ALREADY.
  EXPECT_FALSE(BASS_Init(7, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  ASSERT_TRUE(BASS_GetInfo(&info));
  EXPECT_GT(info.minbuf, 0u);
  EXPECT_GE(info.minbuf, info.latency);

  // Freeing the library frees its streams.
  std::string wav = makeWav(8000, 1, 800);
  // Created without BASS_STREAM_DECODE, so playing it would be a legal call while the stream
  // lives; the later refusal can then only come from the handle being gone.
  HSTREAM stream = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(BASS_Free());
  EXPECT_FALSE(BASS_ChannelPlay(stream, FALSE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_FALSE(BASS_Free());
}

TEST(cBassCoreTest, ConfigurationOptionsTheProgramSets) {
  // Only acceptance is checked, not any effect. No BASS_Init comes first, so the options must be
  // settable before initialisation.
  for (DWORD option : {BASS_CONFIG_CURVE_VOL, DWORD{11}, BASS_CONFIG_REC_BUFFER, BASS_CONFIG_NET_PLAYLIST,
                       DWORD{23}, DWORD{60}, BASS_CONFIG_AAC_PRESCAN})
    EXPECT_TRUE(BASS_SetConfig(option, 0)) << option;
  for (DWORD option : {DWORD{16}, DWORD{17}, DWORD{0x80000010}})
    EXPECT_TRUE(BASS_SetConfigPtr(option, "agent")) << option;
  EXPECT_FALSE(BASS_SetConfig(999, 1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
  EXPECT_FALSE(BASS_SetConfigPtr(999, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
}

TEST(cBassCoreTest, BuiltInAddOnsLoadByName) {
  // The names cover lower case, upper case and a Windows folder in front, so matching must ignore
  // case and path. A handle can be freed once; the second free must fail.
  for (const char* name : {"bass_aac.dll", "bassopus.dll", "BASSFLAC.DLL", "\\Windows\\basswv.dll"}) {
    HPLUGIN plugin = BASS_PluginLoad(name, 0);
    EXPECT_NE(plugin, 0u) << name;
    EXPECT_TRUE(BASS_PluginFree(plugin)) << name;
    EXPECT_FALSE(BASS_PluginFree(plugin)) << name;
  }
  EXPECT_EQ(BASS_PluginLoad("bass_ape.dll", 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST(cBassCoreTest, ErrorCodesAreKeptPerThread) {
  EXPECT_FALSE(BASS_ChannelStop(4242));
  // The new thread must start with BASS_OK although the main thread has just failed. Its own
  // failure then sets another code, and the check after join() proves that this did not overwrite
  // the main thread's BASS_ERROR_HANDLE.
  std::thread other([] {
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    EXPECT_EQ(BASS_AAC_StreamCreateURL("http://radio.example/live", 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  });
  other.join();
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// Every operation on a handle that is not (or no longer) a channel fails the same way.
TEST(cBassCoreTest, StaleHandlesAreRefused) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  std::string wav = makeWav(8000, 1, 800);
  HSTREAM stream = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  ASSERT_TRUE(BASS_StreamFree(stream));
  float value;
  BASS_CHANNELINFO info;
  char block[8];
  // Each entry returns true when the call was refused, which hides the differing failure values:
  // FALSE, or -1 as a QWORD or a DWORD. The output variables are never read, so they need no
  // initial value.
  std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"play", [&] { return BASS_ChannelPlay(stream, FALSE) == FALSE; }},
      {"pause", [&] { return BASS_ChannelPause(stream) == FALSE; }},
      {"position", [&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) == static_cast<QWORD>(-1); }},
      {"set position", [&] { return BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE) == FALSE; }},
      {"length", [&] { return BASS_ChannelGetLength(stream, BASS_POS_BYTE) == static_cast<QWORD>(-1); }},
      {"attribute", [&] { return BASS_ChannelGetAttribute(stream, BASS_ATTRIB_BITRATE, &value) == FALSE; }},
      {"info", [&] { return BASS_ChannelGetInfo(stream, &info) == FALSE; }},
      {"data", [&] { return BASS_ChannelGetData(stream, block, sizeof(block)) == static_cast<DWORD>(-1); }},
      {"file position", [&] { return BASS_StreamGetFilePosition(stream, BASS_FILEPOS_END) == static_cast<QWORD>(-1); }},
      {"free", [&] { return BASS_StreamFree(stream) == FALSE; }},
      {"remove sync", [&] { return BASS_ChannelRemoveSync(stream, 1) == FALSE; }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_TRUE(call()) << name;
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << name;
  }
  // There is no fixture to do this. A library left initialised would break a later test in the
  // same process that calls BASS_Init or expects BASS_ERROR_INIT.
  BASS_Free();
}

} // namespace
