/*
 * Tests the client side of a SAPI voice: finding a token in the registry, building a WAV header,
 * and the recording site that receives an engine's audio and events. The token tests write
 * registry keys first and read them back through the token. The site tests play the engine's part
 * by calling Write, AddEvents and GetActions themselves, then look at what the site kept.
 */
#include "platform/com/sapi_client.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kTokenPath[] = L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice";
const wchar_t kTokenId[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\SapvoxVoice";

// Creates the key when it is missing and writes one string value; a null name means the key's
// default value. A failed ASSERT returns from this helper only, so the failure is recorded but the
// calling test runs on.
void setString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& data)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null: L"changed" has 7 characters, so (7 + 1)
  // * sizeof(wchar_t).
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void setDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A string the caller frees with CoTaskMemFree, as a SAPI caller does.
std::wstring taken(LPWSTR text)
{
  // Copied before the free, since the text is gone afterwards. A null becomes a marker, so the
  // expectation fails with readable text instead of a crash.
  std::wstring copy = text != nullptr ? text : L"<null>";
  CoTaskMemFree(text);
  return copy;
}

class SapiToken : public ::testing::Test {
 protected:
  cTempDeviceRoot m_root;
};

TEST_F(SapiToken, ReadsTheValuesOfItsKey)
{
  setString(HKEY_LOCAL_MACHINE, kTokenPath, nullptr, L"Sapvox Voice");
  setString(HKEY_LOCAL_MACHINE, kTokenPath, L"VoiceData", L"\\internal card\\Voices\\v.ini");
  setDword(HKEY_LOCAL_MACHINE, kTokenPath, L"Flags", 7);
  ISpObjectToken* token = nullptr;
  ASSERT_EQ(sapi_token_from_id(kTokenId, &token), S_OK);

  LPWSTR text = nullptr;
  ASSERT_EQ(token->GetStringValue(L"VoiceData", &text), S_OK);
  EXPECT_EQ(taken(text), L"\\internal card\\Voices\\v.ini");
  ASSERT_EQ(token->GetStringValue(nullptr, &text), S_OK);
  EXPECT_EQ(taken(text), L"Sapvox Voice");
  ASSERT_EQ(token->GetId(&text), S_OK);
  EXPECT_EQ(taken(text), kTokenId);
  DWORD flags = 0;
  EXPECT_EQ(token->GetDWORD(L"Flags", &flags), S_OK);
  EXPECT_EQ(flags, 7u);

  // Starts as a non-null pointer, so the null seen afterwards proves that the failed call cleared
  // it.
  text = reinterpret_cast<LPWSTR>(&flags);
  EXPECT_EQ(token->GetStringValue(L"Missing", &text), SPERR_NOT_FOUND);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(token->GetStringValue(L"Flags", &text), SPERR_NOT_FOUND);  // not a string
  EXPECT_EQ(token->GetStringValue(L"VoiceData", nullptr), E_POINTER);
  EXPECT_EQ(token->SetStringValue(L"VoiceData", L"x"), E_NOTIMPL);

  // A value changed after the token was made is read as it is now.
  setString(HKEY_LOCAL_MACHINE, kTokenPath, L"VoiceData", L"changed");
  ASSERT_EQ(token->GetStringValue(L"VoiceData", &text), S_OK);
  EXPECT_EQ(taken(text), L"changed");

  // The query adds a reference to the shared count, so this Release leaves 1 and the token's own
  // Release at the end gives 0.
  ISpDataKey* key = nullptr;
  ASSERT_EQ(token->QueryInterface(IID_ISpDataKey, reinterpret_cast<void**>(&key)), S_OK);
  EXPECT_EQ(key->Release(), 1u);
  // Points at itself merely to be non-null: a refused interface must set the result to null.
  void* other = &other;
  EXPECT_EQ(token->QueryInterface(IID_ISpTTSEngine, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(token->Release(), 0u);
}

TEST_F(SapiToken, DefaultVoiceLeadsToTheToken)
{
  std::wstring id;
  EXPECT_EQ(sapi_default_voice_token_id(id), SPERR_NOT_FOUND);
  // The default is a per-user value whose data is the full id of a machine-wide token, so the
  // lookup leads from HKEY_CURRENT_USER to HKEY_LOCAL_MACHINE.
  setString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", L"DefaultTokenId", kTokenId);
  ASSERT_EQ(sapi_default_voice_token_id(id), S_OK);
  EXPECT_EQ(id, kTokenId);

  // A placeholder that is never dereferenced; the failed lookup must replace it with null.
  ISpObjectToken* token = reinterpret_cast<ISpObjectToken*>(&id);
  EXPECT_EQ(sapi_token_from_id(id, &token), SPERR_NOT_FOUND);  // the key is not there yet
  EXPECT_EQ(token, nullptr);
  // Writing a single value creates the token's key, which is enough for the same id to resolve.
  setString(HKEY_LOCAL_MACHINE, kTokenPath, L"CLSID", L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}");
  ASSERT_EQ(sapi_token_from_id(id, &token), S_OK);
  LPWSTR text = nullptr;
  ASSERT_EQ(token->GetStringValue(L"CLSID", &text), S_OK);
  EXPECT_EQ(taken(text), L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}");
  token->Release();

  EXPECT_EQ(sapi_token_from_id(L"HKEY_USERS\\x", &token), E_INVALIDARG);
  // The root name must match as a whole: a longer name that merely begins with HKEY_LOCAL_MACHINE
  // does not pass for it.
  EXPECT_EQ(sapi_token_from_id(L"HKEY_LOCAL_MACHINEX\\SOFTWARE", &token), E_INVALIDARG);
}

TEST(SapiWav, HeaderDescribesTheFormatAndLength)
{
  // Mono with 16 bits per sample: 2 bytes per frame, and 22050 * 2 = 44100 bytes per second.
  const WAVEFORMATEX format {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  const std::vector<uint8_t> header = sapi_wav_header(format, 1000);
  ASSERT_EQ(header.size(), 44u);
  // Reads a little-endian number from its last byte to its first: the bytes 0C 04 00 00 at offset
  // 4 give 0x40C, that is 1036.
  auto le = [&header](size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header[at + i];
    return value;
  };
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and length: 44 + 1000 - 8 = 1036.
  EXPECT_EQ(le(4, 4), 1036u);
  EXPECT_EQ(std::string(header.begin() + 8, header.begin() + 16), "WAVEfmt ");
  // The header's fmt chunk has 16 bytes, without the two-byte cbSize that ends the structure.
  EXPECT_EQ(le(16, 4), 16u);
  EXPECT_EQ(le(20, 2), 1u);
  EXPECT_EQ(le(22, 2), 1u);
  EXPECT_EQ(le(24, 4), 22050u);
  EXPECT_EQ(le(28, 4), 44100u);
  EXPECT_EQ(le(32, 2), 2u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(std::string(header.begin() + 36, header.begin() + 40), "data");
  EXPECT_EQ(le(40, 4), 1000u);
  // The fields add up to 18 bytes only when packed; natural alignment would round the size up to
  // 20.
  EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
}

// Creates a fresh site for each test and gives up the fixture's one reference at the end, so a
// test must not release m_site itself.
class RecordingSite : public ::testing::Test {
 protected:
  void SetUp() override { m_site = cRecordingSite::create(); }
  void TearDown() override { m_site->Release(); }

  SPEVENT event(SPEVENTENUM id, uint64_t offset, WPARAM wParam, LPARAM lParam,
                SPEVENTLPARAMTYPE type = SPET_LPARAM_IS_UNDEFINED)
  {
    SPEVENT made {};
    made.eEventId = id;
    made.elParamType = type;
    made.ullAudioStreamOffset = offset;
    made.wParam = wParam;
    made.lParam = lParam;
    return made;
  }

  cTempDeviceRoot m_root;
  cRecordingSite* m_site = nullptr;
};

TEST_F(RecordingSite, WritesAPlayableWavFile)
{
  const WAVEFORMATEX format {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  const std::string path = m_root.root() + "/out.wav";
  ASSERT_TRUE(m_site->openWav(path, format));
  const std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768};
  ULONG written = 0;
  // Sizes are in bytes: five 16-bit samples make 10, and the next write repeats the first two
  // samples as 4 more, 14 in all.
  ASSERT_EQ(m_site->Write(samples.data(), 10, &written), S_OK);
  EXPECT_EQ(written, 10u);
  ASSERT_EQ(m_site->Write(samples.data(), 4, &written), S_OK);
  ASSERT_TRUE(m_site->closeWav());
  // The first close ends the file, so a second one has nothing to close.
  EXPECT_FALSE(m_site->closeWav());

  const std::string bytes = m_root.readFile("/out.wav");
  ASSERT_EQ(bytes.size(), 44u + 14u);
  // The header has to carry the total of both writes, which is known only once the last one is
  // done.
  const std::vector<uint8_t> header = sapi_wav_header(format, 14);
  EXPECT_EQ(bytes.substr(0, 44), std::string(header.begin(), header.end()));
  EXPECT_EQ(std::memcmp(bytes.data() + 44, samples.data(), 10), 0);
  EXPECT_EQ(m_site->bytesWritten(), 14u);
  EXPECT_EQ(m_site->writeSizes(), (std::vector<ULONG> {10, 4}));
  EXPECT_EQ(m_site->audio().size(), 14u);
  EXPECT_FALSE(m_site->openWav(m_root.root() + "/no such folder/out.wav", format));
}

TEST_F(RecordingSite, KeepsEventsWithOffsetsAndCopiesTheirStrings)
{
  std::wstring bookmark = L"12";
  const SPEVENT sent[] = {
      event(SPEI_SENTENCE_BOUNDARY, 0, 11, 3),
      event(SPEI_TTS_BOOKMARK, 4410, 12, reinterpret_cast<LPARAM>(bookmark.c_str()),
            SPET_LPARAM_IS_STRING),
  };
  ASSERT_EQ(m_site->AddEvents(sent, 2), S_OK);
  // Changes the caller's buffer after AddEvents has returned; the event still reads L"12" below,
  // so the site must have copied the text during the call.
  bookmark = L"overwritten after the call";
  const SPEVENT word = event(SPEI_WORD_BOUNDARY, 8820, 5, 3);
  ASSERT_EQ(m_site->AddEvents(&word, 1), S_OK);
  EXPECT_EQ(m_site->AddEvents(nullptr, 1), E_POINTER);

  const std::vector<sSiteEvent> events = m_site->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, SPEI_SENTENCE_BOUNDARY);
  EXPECT_EQ(events[0].wParam, 11u);
  EXPECT_EQ(events[0].lParam, 3);
  EXPECT_EQ(events[1].id, SPEI_TTS_BOOKMARK);
  EXPECT_EQ(events[1].audioOffset, 4410u);
  EXPECT_EQ(events[1].lParamType, SPET_LPARAM_IS_STRING);
  EXPECT_EQ(events[1].text, L"12");
  EXPECT_EQ(events[2].id, SPEI_WORD_BOUNDARY);
  EXPECT_EQ(events[2].audioOffset, 8820u);
  ULONGLONG interest = 0;
  ASSERT_EQ(m_site->GetEventInterest(&interest), S_OK);
  // An event id is a bit position in the 64-bit interest mask.
  EXPECT_NE(interest & (1ull << SPEI_WORD_BOUNDARY), 0u);
}

TEST_F(RecordingSite, PostsScriptedActionsUntilTheEngineTakesThem)
{
  sSiteAction rate;
  rate.flags = SPVES_RATE;
  rate.rate = -7;
  sSiteAction volume;
  volume.flags = SPVES_VOLUME;
  volume.volume = 40;
  sSiteAction skip;
  skip.flags = SPVES_SKIP;
  skip.skipItems = 2;
  sSiteAction abort;
  abort.flags = SPVES_ABORT;
  // Each action falls due when its counter reaches the given number: the second GetActions call,
  // 100 bytes of audio, the first event and the third write.
  m_site->postAt(eSiteTrigger::eGetActionsCalls, 2, rate);
  m_site->postAt(eSiteTrigger::eAudioBytes, 100, volume);
  m_site->postAt(eSiteTrigger::eEvents, 1, skip);
  m_site->postAt(eSiteTrigger::eWrites, 3, abort);

  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_CONTINUE));
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_RATE));
  long rateAdjust = 0;
  ASSERT_EQ(m_site->GetRate(&rateAdjust), S_OK);
  EXPECT_EQ(rateAdjust, -7);
  // The engine took the new rate through GetRate, so the flag is gone from the next answer.
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_CONTINUE));

  const std::vector<uint8_t> chunk(60, 0);
  // 60 bytes stay below the 100 that the volume waits for; the second chunk brings the total to
  // 120 and makes it due.
  ASSERT_EQ(m_site->Write(chunk.data(), 60, nullptr), S_OK);
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_CONTINUE));
  ASSERT_EQ(m_site->Write(chunk.data(), 60, nullptr), S_OK);
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_VOLUME));
  USHORT level = 0;
  ASSERT_EQ(m_site->GetVolume(&level), S_OK);
  EXPECT_EQ(level, 40);

  const SPEVENT boundary = event(SPEI_SENTENCE_BOUNDARY, 120, 1, 0);
  ASSERT_EQ(m_site->AddEvents(&boundary, 1), S_OK);
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_SKIP));
  SPVSKIPTYPE type {};
  long items = 0;
  ASSERT_EQ(m_site->GetSkipInfo(&type, &items), S_OK);
  EXPECT_EQ(type, SPVST_SENTENCE);
  EXPECT_EQ(items, 2);
  // Once the skip has been fetched and completed its flag is gone; the number passed here, 0, is
  // what completedSkips keeps.
  ASSERT_EQ(m_site->CompleteSkip(0), S_OK);
  EXPECT_EQ(m_site->completedSkips(), (std::vector<long> {0}));
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_CONTINUE));

  // One byte is enough, as eWrites counts calls and this is the third.
  ASSERT_EQ(m_site->Write(chunk.data(), 1, nullptr), S_OK);
  // Abort stays pending: every later check sees it.
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_ABORT));
  EXPECT_EQ(m_site->GetActions(), static_cast<DWORD>(SPVES_ABORT));
  // Calls answered with SPVES_CONTINUE count as well.
  EXPECT_EQ(m_site->getActionsCalls(), 9u);
}

TEST_F(RecordingSite, FailedCallsReportTheirResultAndKeepNothing)
{
  m_site->failCall(eSiteCall::eWrite, E_FAIL);
  m_site->failCall(eSiteCall::eGetRate, E_ABORT);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // A non-zero start shows that the failed write sets the count to 0 itself.
  ULONG written = 99;
  EXPECT_EQ(m_site->Write(bytes, 4, &written), E_FAIL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(m_site->bytesWritten(), 0u);
  long rate = 0;
  EXPECT_EQ(m_site->GetRate(&rate), E_ABORT);
  USHORT volume = 0;
  // A failure set for one call leaves the others alone; 100 is the level while no action has
  // changed it.
  EXPECT_EQ(m_site->GetVolume(&volume), S_OK);
  EXPECT_EQ(volume, 100);
}

}  // namespace
