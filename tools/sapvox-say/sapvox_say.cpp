/*
 * Turns a command line into a list of fragments and has a SAPI engine speak them into a WAV file.
 * say_parse fills sSayOptions; say_run then finds the default voice token, reads its CLSID,
 * creates the engine, gives it the token and asks for its wave format before it opens the file and
 * calls Speak. Each of these steps needs the result of earlier ones, and a failed one ends the run
 * with the exit code for its kind. The site collects events during Speak, and they are printed
 * afterwards against the joined text that buildFragments kept.
 */
#include "tools/sapvox-say/sapvox_say.h"

#include "platform/com/sapi_client.h"
#include "platform/devroot/devroot.h"
#include "platform/registry/registry_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Accepts the whole text or nothing: "12" passes, while "1e3" stops at the 'e' and fails. On
// failure `value` keeps what it held. Leading blanks and a plus sign are accepted, because strtoll
// skips them.
bool readNumber(const std::string& text, long low, long high, long& value)
{
  // strtoll would read an empty text as 0 and leave `end` on the terminator, which the check below
  // would accept.
  if (text.empty()) return false;
  // strtoll reports overflow through errno and does not clear it on success, so an older error
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long read = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || read < low || read > high) return false;
  value = static_cast<long>(read);
  return true;
}

// Pads to eight digits, so E_NOINTERFACE reads 0x80004002 and S_OK reads 0x00000000.
std::string hex(HRESULT result)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// Releases a COM pointer when the scope ends.
template <class T>
class cHeld {
 public:
  cHeld() = default;
  ~cHeld()
  {
    if (m_pointer != nullptr) m_pointer->Release();
  }
  // Nothing here calls AddRef, so a copy would release the same reference twice.
  cHeld(const cHeld&) = delete;
  cHeld& operator=(const cHeld&) = delete;
  T* get() const { return m_pointer; }
  // The slot for a call that hands over a reference. It must still be null: a pointer already held
  // would be overwritten without its Release.
  T** out() { return &m_pointer; }
  void** outVoid() { return reinterpret_cast<void**>(&m_pointer); }
  T* operator->() const { return m_pointer; }

 private:
  T* m_pointer = nullptr;
};

// COM for the program's life, released after every object the program held.
class cComScope {
 public:
  cComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~cComScope()
  {
    // A successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one must
    // have none.
    if (SUCCEEDED(m_result)) CoUninitialize();
  }
  HRESULT result() const { return m_result; }

 private:
  HRESULT m_result;
};

// Takes ownership of a string allocated by COM: copies it, then frees it. Null gives an empty
// string, and CoTaskMemFree accepts null.
std::wstring takeString(LPWSTR text)
{
  std::wstring copy = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// The fragments in the linked form Speak takes. The pNext links point into `list` itself, so it
// must not grow once built, and a copy's links would still lead into the original; a move keeps
// the addresses.
struct sFragments {
  std::vector<SPVTEXTFRAG> list;
  std::wstring spoken;  // the caller's whole text, where source offsets point
};

// The texts are not copied into the list: pTextStart points into the caller's strings, which must
// stay alive and unchanged while the list is used. Texts are joined by one space for the offsets:
// "Hi", a bookmark and "there" give "Hi there" with offsets 0, 2 and 3.
sFragments buildFragments(const std::vector<sSayFragment>& fragments)
{
  static const wchar_t kEmpty[] = L"";
  sFragments built;
  // Sized once before the loop, because links to later elements are taken before those are filled
  // and a reallocation would leave them dangling.
  built.list.resize(fragments.size());
  for (size_t i = 0; i < fragments.size(); ++i) {
    const sSayFragment& source = fragments[i];
    SPVTEXTFRAG& fragment = built.list[i];
    fragment = SPVTEXTFRAG {};
    fragment.pNext = i + 1 < fragments.size() ? &built.list[i + 1] : nullptr;
    fragment.State.eAction = source.kind == sSayFragment::eText       ? SPVA_Speak
                             : source.kind == sSayFragment::eBookmark ? SPVA_Bookmark
                                                                      : SPVA_Silence;
    fragment.State.LangID = 0x419;
    fragment.State.RateAdj = source.rate;
    fragment.State.Volume = source.volume;
    fragment.State.SilenceMSecs = source.silenceMs;
    fragment.State.ePartOfSpeech = SPPS_NotOverriden;
    fragment.pTextStart = source.text.empty() ? kEmpty : source.text.c_str();
    fragment.ulTextLen = static_cast<ULONG>(source.text.size());
    // The space is added before the offset is taken, so the offset marks the text's own first
    // character and not the gap.
    if (source.kind == sSayFragment::eText && !built.spoken.empty()) built.spoken += L' ';
    fragment.ulTextSrcOffset = static_cast<ULONG>(built.spoken.size());
    if (source.kind == sSayFragment::eText) built.spoken += source.text;
  }
  return built;
}

// For sentences and words SAPI puts the character position in lParam and the length in wParam.
// Both are printed as received, even when they do not fit `spoken`.
void printEvents(const std::vector<sSiteEvent>& events, const std::wstring& spoken, std::FILE* out)
{
  for (const sSiteEvent& event : events) {
    const auto audio = static_cast<unsigned long long>(event.audioOffset);
    switch (event.id) {
      case SPEI_SENTENCE_BOUNDARY:
      case SPEI_WORD_BOUNDARY: {
        const auto position = static_cast<unsigned long>(event.lParam);
        const auto length = static_cast<unsigned long>(event.wParam);
        // substr throws for a position past the end but shortens a length that is too long, so
        // only the position is checked. With 8 characters, position 8 gives an empty text and 9
        // takes the other branch.
        const std::string text =
            position <= spoken.size() ? regtext::toUtf8(std::wstring_view(spoken).substr(position, length))
                                      : std::string();
        std::fprintf(out, "%s audio=%llu pos=%lu len=%lu text=%s\n",
                     event.id == SPEI_SENTENCE_BOUNDARY ? "sentence" : "word", audio, position, length,
                     text.c_str());
        break;
      }
      case SPEI_TTS_BOOKMARK:
        std::fprintf(out, "bookmark audio=%llu value=%lu name=%s\n", audio,
                     static_cast<unsigned long>(event.wParam), regtext::toUtf8(event.text).c_str());
        break;
      default:
        std::fprintf(out, "event id=%d audio=%llu wparam=%lu lparam=%ld\n", static_cast<int>(event.id),
                     audio, static_cast<unsigned long>(event.wParam), static_cast<long>(event.lParam));
        break;
    }
  }
}

}  // namespace

// The ranges, defaults and exit codes are written out by hand here and must be kept in step with
// say_parse and eSayExit.
const char* say_usage()
{
  return "usage: sapvox-say [options] --out FILE.wav [TEXT | --text-file FILE | --bookmark NAME |\n"
         "                  --silence MS]...\n"
         "Speaks with the device's default SAPI voice (HKEY_CURRENT_USER\\Software\\Microsoft\\\n"
         "Speech\\Voices \"DefaultTokenId\"), loading its engine through COM, writes the audio to\n"
         "a WAV file and prints the engine's events, one a line:\n"
         "  sentence audio=BYTES pos=CHAR len=CHARS text=...\n"
         "  word audio=BYTES pos=CHAR len=CHARS text=...\n"
         "  bookmark audio=BYTES value=NUMBER name=...\n"
         "and last: wav file=FILE bytes=BYTES rate=HZ channels=N bits=N\n"
         "The fragments are spoken in the order given; texts are UTF-8.\n"
         "options:\n"
         "  --root DIR        the device root (default: $VOCAMOR_ROOT, else the current folder)\n"
         "  -o, --out FILE    the WAV file to write (required)\n"
         "  --text-file FILE  a text fragment read from a UTF-8 file\n"
         "  --bookmark NAME   a bookmark fragment (its event carries NAME read as a number)\n"
         "  --silence MS      a fragment of MS milliseconds of silence\n"
         "  --rate N          rate adjustment -10..10 of the fragments that follow (default 0)\n"
         "  --volume N        volume 0..100 of the fragments that follow (default 100)\n"
         "  -h, --help        this text\n"
         "exit codes: 0 spoken; 2 bad command line; 3 no voice registered (default voice, token\n"
         "or its CLSID); 4 engine not created; 5 engine refused the token or format; 6 WAV file\n"
         "not written; 7 speaking failed\n";
}

// Reads from left to right. --rate and --volume change running values that later fragments copy,
// so "--rate 5 A --rate 0 B" speeds up A alone. A repeated --out or --root keeps the last value.
// After a false return `options` may be partly filled.
bool say_parse(const std::vector<std::string>& arguments, sSayOptions& options, std::string& error)
{
  long rate = 0;
  long volume = 100;
  bool optionsEnd = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument whatever it looks like, which lets "--rate -3" work. Advancing i
    // here keeps the loop from reading the value again as an argument of its own.
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return false;
      }
      into = arguments[++i];
      return true;
    };
    sSayFragment fragment {sSayFragment::eText, {}, 0, rate, static_cast<unsigned>(volume)};
    std::string text;
    // Emptiness is tested before the first character is read. An empty argument becomes an empty
    // text fragment, while a lone "-" ends up as an unknown option.
    if (optionsEnd || argument.empty() || argument[0] != '-') {
      fragment.text = regtext::fromUtf8(argument);
      options.fragments.push_back(fragment);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "-h" || argument == "--help") {
      // Parsing goes on, so an unknown option after --help is still an error.
      options.help = true;
    } else if (argument == "--root") {
      if (!value(options.root)) return false;
    } else if (argument == "-o" || argument == "--out") {
      if (!value(options.out)) return false;
    } else if (argument == "--text-file") {
      if (!value(text)) return false;
      std::ifstream file(text, std::ios::binary);
      std::stringstream bytes;
      // Inserting a stream buffer also fails when it yields no characters, so an empty file is
      // refused like a missing one.
      if (!(bytes << file.rdbuf())) {
        error = "cannot read the text file " + text;
        return false;
      }
      fragment.text = regtext::fromUtf8(bytes.str());
      options.fragments.push_back(fragment);
    } else if (argument == "--bookmark") {
      if (!value(text)) return false;
      fragment.kind = sSayFragment::eBookmark;
      fragment.text = regtext::fromUtf8(text);
      options.fragments.push_back(fragment);
    } else if (argument == "--silence") {
      long milliseconds = 0;
      if (!value(text)) return false;
      // The bound is the largest 32-bit value, so 4294967296 is refused. It fits the long
      // parameter only where long has 64 bits.
      if (!readNumber(text, 0, UINT32_MAX, milliseconds)) {
        error = "--silence takes milliseconds 0.." + std::to_string(UINT32_MAX) + ", not '" + text + "'";
        return false;
      }
      fragment.kind = sSayFragment::eSilence;
      fragment.silenceMs = static_cast<unsigned>(milliseconds);
      options.fragments.push_back(fragment);
    } else if (argument == "--rate") {
      if (!value(text)) return false;
      if (!readNumber(text, -10, 10, rate)) {
        error = "--rate takes -10..10, not '" + text + "'";
        return false;
      }
    } else if (argument == "--volume") {
      if (!value(text)) return false;
      if (!readNumber(text, 0, 100, volume)) {
        error = "--volume takes 0..100, not '" + text + "'";
        return false;
      }
    } else {
      error = "unknown option " + argument;
      return false;
    }
  }
  // Help needs neither an output file nor fragments, so it returns before those checks.
  if (options.help) return true;
  if (options.out.empty()) {
    error = "no WAV file given (--out FILE)";
    return false;
  }
  if (options.fragments.empty()) {
    error = "nothing to speak";
    return false;
  }
  return true;
}

// Setup failures return before the WAV file is opened. Once Speak has been called, the file is
// closed and the events are printed whatever the outcome.
int say_run(const sSayOptions& options, std::FILE* events, std::FILE* messages)
{
  if (!options.root.empty()) devroot_set_root(options.root);
  const std::string root = devroot_root();
  // Declared before the cHeld objects: locals are destroyed in reverse order, so the COM pointers
  // are released before CoUninitialize runs.
  cComScope com;
  if (FAILED(com.result())) {
    std::fprintf(messages, "sapvox-say: COM did not start (%s)\n", hex(com.result()).c_str());
    return eSayNoEngine;
  }

  std::wstring tokenId;
  HRESULT result = sapi_default_voice_token_id(tokenId);
  if (FAILED(result)) {
    std::fprintf(messages, "sapvox-say: no default voice (DefaultTokenId) in the registry of %s\n",
                 root.c_str());
    return eSayNoVoice;
  }
  cHeld<ISpObjectToken> token;
  result = sapi_token_from_id(tokenId, token.out());
  if (FAILED(result)) {
    std::fprintf(messages, "sapvox-say: the voice token %s is not in the registry (%s)\n",
                 regtext::toUtf8(tokenId).c_str(), hex(result).c_str());
    return eSayNoVoice;
  }
  LPWSTR clsidText = nullptr;
  result = token->GetStringValue(L"CLSID", &clsidText);
  const std::wstring clsidValue = takeString(clsidText);
  CLSID clsid {};
  // A CLSID that does not parse counts as a missing voice, like one that cannot be read; the
  // engine codes start with its creation.
  if (FAILED(result) || !com_guid_from_string(clsidValue, clsid)) {
    std::fprintf(messages, "sapvox-say: the voice token %s has no valid CLSID ('%s')\n",
                 regtext::toUtf8(tokenId).c_str(), regtext::toUtf8(clsidValue).c_str());
    return eSayNoVoice;
  }

  cHeld<ISpTTSEngine> engine;
  // Asks for the engine interface directly, so a class that exists but is no TTS engine fails here
  // as well as one that is not registered.
  result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISpTTSEngine, engine.outVoid());
  if (FAILED(result)) {
    std::fprintf(messages, "sapvox-say: the engine %s was not created (%s)\n",
                 regtext::toUtf8(clsidValue).c_str(), hex(result).c_str());
    return eSayNoEngine;
  }
  cHeld<ISpObjectWithToken> withToken;
  result = engine->QueryInterface(IID_ISpObjectWithToken, withToken.outVoid());
  if (FAILED(result)) {
    std::fprintf(messages, "sapvox-say: the engine takes no token (%s)\n", hex(result).c_str());
    return eSayNoEngine;
  }
  // Comes before the format query and Speak, since the token is where a SAPI engine finds its
  // voice's settings.
  result = withToken->SetObjectToken(token.get());
  if (FAILED(result)) {
    std::fprintf(messages, "sapvox-say: the engine refused the voice token (%s)\n", hex(result).c_str());
    return eSayEngineSetup;
  }
  GUID formatId {};
  WAVEFORMATEX* given = nullptr;
  result = engine->GetOutputFormat(&SPDFID_WaveFormatEx, nullptr, &formatId, &given);
  // Success alone is not enough: the data is a WAVEFORMATEX only under this format GUID. The
  // message can therefore show 0x00000000.
  if (FAILED(result) || given == nullptr || !IsEqualGUID(formatId, SPDFID_WaveFormatEx)) {
    CoTaskMemFree(given);
    std::fprintf(messages, "sapvox-say: the engine gave no wave format (%s)\n", hex(result).c_str());
    return eSayEngineSetup;
  }
  // Copied so that the engine's block can be freed at once; openWav, Speak and the closing line
  // use the copy.
  const WAVEFORMATEX format = *given;
  CoTaskMemFree(given);

  cHeld<cRecordingSite> site;
  *site.out() = cRecordingSite::create();
  if (site.get() == nullptr) return eSaySpeak;
  // The audio goes to the file only: a long text would otherwise be held twice.
  site->keepAudio(false);
  if (!site->openWav(options.out, format)) {
    std::fprintf(messages, "sapvox-say: cannot write %s\n", options.out.c_str());
    return eSayOutput;
  }
  const sFragments fragments = buildFragments(options.fragments);
  // The result is tested only after the file is closed and the events are out, so a failed run
  // still shows how far it got.
  result = engine->Speak(SPF_DEFAULT, SPDFID_WaveFormatEx, &format, fragments.list.data(), site.get());
  const bool written = site->closeWav();
  printEvents(site->events(), fragments.spoken, events);
  // Printed after a failure too, so the exit code and not this line tells whether the run
  // succeeded.
  std::fprintf(events, "wav file=%s bytes=%llu rate=%lu channels=%u bits=%u\n", options.out.c_str(),
               static_cast<unsigned long long>(site->bytesWritten()),
               static_cast<unsigned long>(format.nSamplesPerSec), format.nChannels, format.wBitsPerSample);
  // Puts the events ahead of the messages below when both streams lead to the same place.
  std::fflush(events);
  // When both speaking and closing failed, the speaking failure decides the exit code.
  if (FAILED(result)) {
    std::fprintf(messages, "sapvox-say: speaking failed (%s)\n", hex(result).c_str());
    return eSaySpeak;
  }
  if (!written) {
    std::fprintf(messages, "sapvox-say: cannot finish %s\n", options.out.c_str());
    return eSayOutput;
  }
  return eSayOk;
}
