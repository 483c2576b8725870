/*
 * Pins down how the speech engine takes and keeps its voice token, the output format it reports
 * and the interfaces it answers. The fixture supplies a fresh engine and registry-backed tokens,
 * and holds its own reference to each until the test ends or resets it. A token can be set only
 * once: that call also tries to make the voice, and a failure there still leaves the token in
 * place. GetObjectToken then returns the pointer that was set.
 */
#include "sapvox/tests/sapvox_fixture.h"

using namespace sapvoxtest;

namespace {

using cSapvoxEngineTokenTest = cSapvoxTest;

TEST_F(cSapvoxEngineTokenTest, NoTokenGivesFalseAndNull)
{
  SapvoxEngine* made = engine();
  // A non-null start value shows that the engine itself clears the pointer. It is a raw pointer
  // because cRef would call Release on address 1.
  ISpObjectToken* held = reinterpret_cast<ISpObjectToken*>(uintptr_t{1});
  EXPECT_EQ(made->GetObjectToken(&held), S_FALSE);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(made->GetObjectToken(nullptr), E_POINTER);
  EXPECT_EQ(made->SetObjectToken(nullptr), E_INVALIDARG);
  // The refused null did not count as a set, so the engine still reports no token.
  EXPECT_EQ(made->GetObjectToken(&held), S_FALSE);
}

TEST_F(cSapvoxEngineTokenTest, TokenIsKeptWithAReferenceAndMakesTheVoice)
{
  SapvoxEngine* made = engine();
  cRef<ISpObjectToken>* voiceToken = token(L"Voice", kIniW);
  EXPECT_EQ(made->SetObjectToken(voiceToken->get()), S_OK);
  ASSERT_NE(made->voice(), nullptr);
  EXPECT_TRUE(made->voice()->hasInstance());
  cRef<ISpObjectToken> held;
  EXPECT_EQ(made->GetObjectToken(held.out()), S_OK);
  EXPECT_EQ(held.get(), voiceToken->get());
  // The engine's own reference outlives the test's: the token still answers.
  voiceToken->reset();
  held.reset();
  EXPECT_EQ(made->GetObjectToken(held.out()), S_OK);
  LPWSTR value = nullptr;
  EXPECT_EQ(held->GetStringValue(L"VoiceData", &value), S_OK);
  EXPECT_STREQ(value, kIniW);
  CoTaskMemFree(value);
}

TEST_F(cSapvoxEngineTokenTest, SecondTokenIsRefusedAndTheFirstVoiceStays)
{
  SapvoxEngine* made = engine();
  cRef<ISpObjectToken>* first = token(L"First", kIniW);
  // The fixture keeps its tokens in a deque, so adding this one leaves `first` valid. Its .ini is
  // never written, unlike the first token's.
  cRef<ISpObjectToken>* second = token(L"Second", L"\\Internal Card\\missing.ini");
  ASSERT_EQ(made->SetObjectToken(first->get()), S_OK);
  SapvoxVoice* voice = made->voice();
  EXPECT_EQ(made->SetObjectToken(second->get()), SPERR_ALREADY_INITIALIZED);
  EXPECT_EQ(made->voice(), voice);
  cRef<ISpObjectToken> held;
  EXPECT_EQ(made->GetObjectToken(held.out()), S_OK);
  EXPECT_EQ(held.get(), first->get());
}

TEST_F(cSapvoxEngineTokenTest, TokenWithoutVoiceDataIsKeptWithoutVoice)
{
  SapvoxEngine* made = engine();
  cRef<ISpObjectToken>* bare = token(L"Bare", nullptr);
  // The error code reports the missing VoiceData value, not a rejected token, as the checks below
  // show.
  EXPECT_EQ(made->SetObjectToken(bare->get()), SPERR_NOT_FOUND);
  EXPECT_EQ(made->voice(), nullptr);
  cRef<ISpObjectToken> held;
  EXPECT_EQ(made->GetObjectToken(held.out()), S_OK);
  EXPECT_EQ(held.get(), bare->get());
  // Kept means set: a later token is refused as well.
  EXPECT_EQ(made->SetObjectToken(token(L"Voice", kIniW)->get()), SPERR_ALREADY_INITIALIZED);
  // Speaking without a voice still gives the sentence and no audio.
  cFragments fragments;
  fragments.speak(L"Привет");
  cRecordingSite* output = site();
  EXPECT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  EXPECT_EQ(eventsOf(*output, SPEI_SENTENCE_BOUNDARY).size(), 1u);
  EXPECT_EQ(output->bytesWritten(), 0u);
}

TEST_F(cSapvoxEngineTokenTest, OutputFormatIsStreamFormat22)
{
  SapvoxEngine* made = engine();
  GUID formatId = GUID_NULL;
  WAVEFORMATEX* format = nullptr;
  // Stereo at 44100 Hz, 44100 * 4 = 176400 bytes per second, differs from the expected answer, so
  // echoing the proposal would fail.
  WAVEFORMATEX proposed{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  ASSERT_EQ(made->GetOutputFormat(&SPDFID_Text, &proposed, &formatId, &format), S_OK);
  EXPECT_TRUE(IsEqualGUID(formatId, SPDFID_WaveFormatEx));
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format->nChannels, 1);
  EXPECT_EQ(format->nSamplesPerSec, 22050u);
  // 22050 samples of one 16-bit channel, 2 bytes each, give 44100 bytes per second.
  EXPECT_EQ(format->nAvgBytesPerSec, 44100u);
  EXPECT_EQ(format->nBlockAlign, 2);
  EXPECT_EQ(format->wBitsPerSample, 16);
  EXPECT_EQ(format->cbSize, 0);
  CoTaskMemFree(format);
  EXPECT_EQ(made->GetOutputFormat(nullptr, nullptr, nullptr, &format), E_POINTER);
  EXPECT_EQ(made->GetOutputFormat(nullptr, nullptr, &formatId, nullptr), E_POINTER);
}

TEST_F(cSapvoxEngineTokenTest, EngineAnswersItsInterfaces)
{
  SapvoxEngine* made = engine();
  auto* asEngine = static_cast<ISpTTSEngine*>(made);
  cRef<ISpObjectWithToken> withToken;
  EXPECT_EQ(asEngine->QueryInterface(IID_ISpObjectWithToken, reinterpret_cast<void**>(withToken.out())), S_OK);
  EXPECT_EQ(withToken.get(), static_cast<ISpObjectWithToken*>(made));
  cRef<IUnknown> unknown;
  EXPECT_EQ(withToken->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.out())), S_OK);
  // COM identity requires the same IUnknown from either interface. The cast goes through
  // ISpTTSEngine because the engine has an IUnknown base on each interface, which makes a direct
  // cast ambiguous.
  EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(asEngine));
  void* none = nullptr;
  EXPECT_EQ(asEngine->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
