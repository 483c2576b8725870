// The engine side of SAPI 5: the records a text-to-speech engine receives and sends, and the
// interfaces between the engine, its output site and its voice token. Values and the order of
// the interface operations are SAPI's, so that an engine and its callers agree slot by slot.
#pragma once

#include "platform/com/com.h"
#include "platform/wince/waveformat.h"

#include <cstdint>

using LANGID = WORD;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using HWND = struct HWND_*;

// ---- audio format ----

// Format ids: a stream described by a WAVEFORMATEX, and text.
inline constexpr GUID SPDFID_WaveFormatEx = {0xC31ADBAE, 0x527F, 0x4FF5,
                                             {0xA2, 0x30, 0xF6, 0x2B, 0xB6, 0x1F, 0xF7, 0x0C}};
inline constexpr GUID SPDFID_Text = {0x7CEEF9F9, 0x3D13, 0x11D2,
                                     {0x9E, 0xE7, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};

// ---- text fragments and their state ----

enum SPVACTIONS {
  SPVA_Speak = 0,
  SPVA_Silence,
  SPVA_Pronounce,
  SPVA_Bookmark,
  SPVA_SpellOut,
  SPVA_Section,
  SPVA_ParseUnknownTag
};

enum SPPARTOFSPEECH {
  SPPS_NotOverriden = -1,
  SPPS_Unknown = 0,
  SPPS_Noun = 0x1000,
  SPPS_Verb = 0x2000,
  SPPS_Modifier = 0x3000,
  SPPS_Function = 0x4000,
  SPPS_Interjection = 0x5000
};

using SPPHONEID = WCHAR;

struct SPVPITCH {
  long MiddleAdj;
  long RangeAdj;
};

struct SPVCONTEXT {
  LPCWSTR pCategory;
  LPCWSTR pBefore;
  LPCWSTR pAfter;
};

// The state a fragment is to be spoken in. RateAdj runs -10..10, Volume 0..100.
struct SPVSTATE {
  SPVACTIONS eAction;
  LANGID LangID;
  WORD wReserved;
  long EmphAdj;
  long RateAdj;
  ULONG Volume;
  SPVPITCH PitchAdj;
  ULONG SilenceMSecs;
  SPPHONEID* pPhoneIds;
  SPPARTOFSPEECH ePartOfSpeech;
  SPVCONTEXT Context;
};

// One fragment of the text to speak. The text is pTextStart[0..ulTextLen) and need not be
// followed by a zero; ulTextSrcOffset is its position in the text the caller gave SAPI.
struct SPVTEXTFRAG {
  SPVTEXTFRAG* pNext;
  SPVSTATE State;
  LPCWSTR pTextStart;
  ULONG ulTextLen;
  ULONG ulTextSrcOffset;
};

// ---- actions the output site posts to the engine (GetActions) ----

enum SPVESACTIONS {
  SPVES_CONTINUE = 0,
  SPVES_ABORT = 1 << 0,
  SPVES_SKIP = 1 << 1,
  SPVES_RATE = 1 << 2,
  SPVES_VOLUME = 1 << 3
};

enum SPVSKIPTYPE { SPVST_SENTENCE = 1 << 0 };

// ---- events ----

enum SPEVENTENUM {
  SPEI_UNDEFINED = 0,
  SPEI_START_INPUT_STREAM = 1,
  SPEI_END_INPUT_STREAM = 2,
  SPEI_VOICE_CHANGE = 3,
  SPEI_TTS_BOOKMARK = 4,
  SPEI_WORD_BOUNDARY = 5,
  SPEI_PHONEME = 6,
  SPEI_SENTENCE_BOUNDARY = 7,
  SPEI_VISEME = 8,
  SPEI_TTS_AUDIO_LEVEL = 9,
  SPEI_TTS_PRIVATE = 15,
  SPEI_MIN_TTS = 1,
  SPEI_MAX_TTS = 15
};

enum SPEVENTLPARAMTYPE {
  SPET_LPARAM_IS_UNDEFINED = 0,
  SPET_LPARAM_IS_TOKEN,
  SPET_LPARAM_IS_OBJECT,
  SPET_LPARAM_IS_POINTER,
  SPET_LPARAM_IS_STRING
};

// An event; for SPET_LPARAM_IS_STRING lParam points to a zero-terminated wide string that the
// sender owns (the site copies it during AddEvents).
struct SPEVENT {
  SPEVENTENUM eEventId : 16;
  SPEVENTLPARAMTYPE elParamType : 16;
  ULONG ulStreamNum;
  ULONGLONG ullAudioStreamOffset;
  WPARAM wParam;
  LPARAM lParam;
};

// Speak flags that reach an engine (the others are SAPI's own).
constexpr DWORD SPF_DEFAULT = 0;
constexpr DWORD SPF_PURGEBEFORESPEAK = 1 << 1;
constexpr DWORD SPF_NLP_SPEAK_PUNC = 1 << 6;

// ---- interfaces ----

struct ISpObjectTokenCategory;
struct ISpObjectToken;

struct ISpDataKey : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetData(LPCWSTR valueName, ULONG size, const BYTE* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetData(LPCWSTR valueName, ULONG* size, BYTE* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStringValue(LPCWSTR valueName, LPCWSTR value) = 0;
  // The string value (null or empty name: the default value) in memory from CoTaskMemAlloc,
  // which the caller frees; SPERR_NOT_FOUND when there is no such value.
  virtual HRESULT STDMETHODCALLTYPE GetStringValue(LPCWSTR valueName, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDWORD(LPCWSTR valueName, DWORD value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDWORD(LPCWSTR valueName, DWORD* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenKey(LPCWSTR subKeyName, ISpDataKey** subKey) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateKey(LPCWSTR subKeyName, ISpDataKey** subKey) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteKey(LPCWSTR subKeyName) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteValue(LPCWSTR valueName) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumKeys(ULONG index, LPWSTR* subKeyName) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumValues(ULONG index, LPWSTR* valueName) = 0;
};

struct ISpObjectToken : ISpDataKey {
  virtual HRESULT STDMETHODCALLTYPE SetId(LPCWSTR categoryId, LPCWSTR tokenId,
                                          BOOL createIfNotExist) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR* tokenId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCategory(ISpObjectTokenCategory** category) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, DWORD context, REFIID iid,
                                                   void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStorageFileName(REFCLSID caller, LPCWSTR valueName,
                                                       LPCWSTR fileNameSpecifier, ULONG folder,
                                                       LPWSTR* filePath) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveStorageFileName(REFCLSID caller, LPCWSTR keyName,
                                                          BOOL deleteFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(const CLSID* caller) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUISupported(LPCWSTR typeOfUI, void* extraData,
                                                  ULONG extraSize, IUnknown* object,
                                                  BOOL* supported) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisplayUI(HWND parent, LPCWSTR title, LPCWSTR typeOfUI,
                                              void* extraData, ULONG extraSize,
                                              IUnknown* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE MatchesAttributes(LPCWSTR attributes, BOOL* matches) = 0;
};

struct ISpObjectWithToken : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetObjectToken(ISpObjectToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectToken(ISpObjectToken** token) = 0;
};

struct ISpEventSink : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddEvents(const SPEVENT* events, ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEventInterest(ULONGLONG* interest) = 0;
};

// Where an engine sends its audio and events, and learns of the caller's actions.
struct ISpTTSEngineSite : ISpEventSink {
  // The SPVES_* flags pending now.
  virtual DWORD STDMETHODCALLTYPE GetActions() = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRate(long* rateAdjust) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVolume(USHORT* volume) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSkipInfo(SPVSKIPTYPE* type, long* items) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompleteSkip(long skipped) = 0;
};

struct ISpTTSEngine : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Speak(DWORD speakFlags, REFGUID formatId,
                                          const WAVEFORMATEX* waveFormat,
                                          const SPVTEXTFRAG* fragments,
                                          ISpTTSEngineSite* site) = 0;
  // The format the engine writes; *waveFormat is from CoTaskMemAlloc, freed by the caller.
  virtual HRESULT STDMETHODCALLTYPE GetOutputFormat(const GUID* targetFormatId,
                                                    const WAVEFORMATEX* targetWaveFormat,
                                                    GUID* formatId,
                                                    WAVEFORMATEX** waveFormat) = 0;
};

inline constexpr IID IID_ISpDataKey = {0x14056581, 0xE16C, 0x11D2,
                                       {0xBB, 0x90, 0x00, 0xC0, 0x4F, 0x8E, 0xE6, 0xC0}};
inline constexpr IID IID_ISpObjectToken = {0x14056589, 0xE16C, 0x11D2,
                                           {0xBB, 0x90, 0x00, 0xC0, 0x4F, 0x8E, 0xE6, 0xC0}};
inline constexpr IID IID_ISpObjectWithToken = {0x5B559F40, 0xE952, 0x11D2,
                                               {0xBB, 0x91, 0x00, 0xC0, 0x4F, 0x8E, 0xE6, 0xC0}};
inline constexpr IID IID_ISpEventSink = {0xBE7A9CC9, 0x5F9E, 0x11D2,
                                         {0x96, 0x0F, 0x00, 0xC0, 0x4F, 0x8E, 0xE6, 0x28}};
inline constexpr IID IID_ISpTTSEngineSite = {0x9880499B, 0xCCE9, 0x11D2,
                                             {0xB5, 0x03, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
inline constexpr IID IID_ISpTTSEngine = {0xA74D7C8E, 0x4CC5, 0x4F2F,
                                         {0xA6, 0xEB, 0x80, 0x4D, 0xEE, 0x18, 0x50, 0x0E}};

// The registry places SAPI keeps its voices in.
constexpr const wchar_t* SPREG_USER_ROOT = L"Software\\Microsoft\\Speech";  // below HKCU
constexpr const wchar_t* SPREG_LOCAL_MACHINE_ROOT = L"SOFTWARE\\Microsoft\\Speech";  // below HKLM
constexpr const wchar_t* SPCAT_VOICES =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices";
