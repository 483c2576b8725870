// sapvox-say's work, apart from main() so that its command line is tested in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Exit codes of the program.
enum eSayExit {
  eSayOk = 0,
  eSayUsage = 2,       // a bad command line
  eSayNoVoice = 3,     // no default voice, its token, or the token's CLSID
  eSayNoEngine = 4,    // the engine could not be created through COM
  eSayEngineSetup = 5, // the engine refused the token or gave no wave format
  eSayOutput = 6,      // the WAV file could not be written
  eSaySpeak = 7        // Speak failed
};

// One fragment of the text to speak, as the command line lists them.
struct sSayFragment {
  enum eKind { eText, eBookmark, eSilence } kind;
  std::wstring text;     // the text or the bookmark's name
  unsigned silenceMs;
  long rate;             // -10..10
  unsigned volume;       // 0..100
};

struct sSayOptions {
  std::string root;      // device root; empty: VOCAMOR_ROOT
  std::string out;       // WAV file
  std::vector<sSayFragment> fragments;
  bool help = false;
};

// Reads the command line (without the program name). False with `error` set when it is bad.
bool say_parse(const std::vector<std::string>& arguments, sSayOptions& options, std::string& error);

// The text of --help.
const char* say_usage();

// Speaks the fragments with the device's default voice into the WAV file and prints the
// events to `events`; messages go to `messages`. Returns an eSayExit code.
int say_run(const sSayOptions& options, std::FILE* events, std::FILE* messages);
