// What the Sapvox tests share: a device root holding a voice (.ini and database files), voice
// tokens over registry keys, engine objects as SAPI makes them, fragment lists and the
// recording output site.
#pragma once

#include "platform/com/com_server.h"
#include "platform/com/sapi_client.h"
#include "platform/registry/registry.h"
#include "sapvox/engine/SapvoxEngine.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace sapvoxtest {

constexpr const char* kIni = "/Internal Card/Voices/Sapvox/voices/test/rur.ini";
constexpr const wchar_t* kIniW = L"\\Internal Card\\Voices\\Sapvox\\voices\\test\\rur.ini";

// A reference to a COM object, released at the end of its scope.
template <class T>
class cRef {
public:
  cRef() = default;
  explicit cRef(T* object) : m_object(object) {}
  ~cRef() { reset(); }
  cRef(const cRef&) = delete;
  cRef& operator=(const cRef&) = delete;
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T** out() { reset(); return &m_object; }
  void reset()
  {
    if (m_object) m_object->Release();
    m_object = nullptr;
  }

private:
  T* m_object = nullptr;
};

// A text fragment list as SAPI hands it to an engine; source offsets run on as if the
// fragments' texts stood one after another.
class cFragments {
public:
  cFragments& speak(const std::wstring& text, long rate = 0, ULONG volume = 100)
  {
    return add(SPVA_Speak, text, rate, volume, 0);
  }
  cFragments& bookmark(const std::wstring& name, long rate = 0, ULONG volume = 100)
  {
    return add(SPVA_Bookmark, name, rate, volume, 0);
  }
  cFragments& silence(ULONG milliseconds) { return add(SPVA_Silence, L"", 0, 100, milliseconds); }
  // A fragment whose length leaves out the end of its text.
  cFragments& speakPart(const std::wstring& text, ULONG length)
  {
    add(SPVA_Speak, text, 0, 100, 0);
    m_fragments.back().ulTextLen = length;
    return *this;
  }

  const SPVTEXTFRAG* list()
  {
    for (size_t i = 0; i + 1 < m_fragments.size(); ++i) m_fragments[i].pNext = &m_fragments[i + 1];
    return m_fragments.empty() ? nullptr : &m_fragments.front();
  }

private:
  cFragments& add(SPVACTIONS action, const std::wstring& text, long rate, ULONG volume, ULONG silence)
  {
    m_texts.push_back(text);
    SPVTEXTFRAG fragment{};
    fragment.State.eAction = action;
    fragment.State.RateAdj = rate;
    fragment.State.Volume = volume;
    fragment.State.SilenceMSecs = silence;
    fragment.pTextStart = m_texts.back().c_str();
    fragment.ulTextLen = static_cast<ULONG>(text.size());
    fragment.ulTextSrcOffset = m_offset;
    m_offset += static_cast<ULONG>(text.size());
    m_fragments.push_back(fragment);
    return *this;
  }

  std::deque<std::wstring> m_texts;
  std::deque<SPVTEXTFRAG> m_fragments;
  ULONG m_offset = 0;
};

class cSapvoxTest : public ::testing::Test {
protected:
  // A voice of two databases in memory (the synthesiser brings its own data: only their
  // presence counts).
  void SetUp() override
  {
    m_root.writeFile(kIni, "MBR \"rur.mbr\"\r\nBNF \"rur.bnf\"\r\n");
    m_root.writeFile("/Internal Card/Voices/Sapvox/voices/test/rur.mbr", "mbrola data");
    m_root.writeFile("/Internal Card/Voices/Sapvox/voices/test/rur.bnf", "bnf data");
  }

  // A token over a registry key holding `voiceData` (none when null).
  cRef<ISpObjectToken>* token(const wchar_t* key, const wchar_t* voiceData)
  {
    const std::wstring path = std::wstring(L"SOFTWARE\\Test\\Tokens\\") + key;
    HKEY handle = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const std::wstring name = L"Test Voice";
    RegSetValueEx(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                  static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    if (voiceData) {
      RegSetValueEx(handle, L"VoiceData", 0, REG_SZ, reinterpret_cast<const BYTE*>(voiceData),
                    static_cast<DWORD>((wcslen(voiceData) + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(handle);
    m_tokens.emplace_back();
    EXPECT_EQ(sapi_token_open(HKEY_LOCAL_MACHINE, path, L"", m_tokens.back().out()), S_OK);
    return &m_tokens.back();
  }

  // An engine object as the class factory makes it, with one reference held by the test.
  SapvoxEngine* engine()
  {
    auto* object = cComObject<SapvoxEngine>::create(m_module);
    object->AddRef();
    m_engines.emplace_back(static_cast<ISpTTSEngine*>(object));
    return object;
  }

  // An engine with the test voice.
  SapvoxEngine* voicedEngine()
  {
    SapvoxEngine* made = engine();
    EXPECT_EQ(made->SetObjectToken(token(L"Voice", kIniW)->get()), S_OK);
    EXPECT_NE(made->voice(), nullptr);
    return made;
  }

  cRecordingSite* site()
  {
    m_sites.emplace_back(cRecordingSite::create());
    return m_sites.back().get();
  }

  static std::vector<sSiteEvent> eventsOf(const cRecordingSite& site, SPEVENTENUM id)
  {
    std::vector<sSiteEvent> found;
    for (const sSiteEvent& event : site.events()) {
      if (event.id == id) found.push_back(event);
    }
    return found;
  }

  cTempDeviceRoot m_root;
  cComModule m_module;
  std::deque<cRef<ISpObjectToken>> m_tokens;
  std::deque<cRef<ISpTTSEngine>> m_engines;
  std::deque<cRef<cRecordingSite>> m_sites;
};

// The items of every sentence of a fragment list, as the engine cuts them.
inline std::vector<std::vector<std::wstring>> sentencesOf(SapvoxEngine& engine, const SPVTEXTFRAG* fragments)
{
  std::vector<std::vector<std::wstring>> sentences;
  engine.beginSentences(fragments);
  while (engine.nextSentence()) {
    sentences.emplace_back();
    for (const SentenceItem& item : engine.items()) sentences.back().push_back(item.text);
  }
  return sentences;
}

}  // namespace sapvoxtest
