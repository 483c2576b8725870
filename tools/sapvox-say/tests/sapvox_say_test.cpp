/*
 * Checks the command line by calling say_parse directly, and the exit codes and messages by
 * running the built program through a shell. The process tests prepare registry values in a
 * temporary device root and pass that root to the program with --root. No test here reaches Speak:
 * the furthest one creates a COM object that offers no engine interface.
 */
#include "tools/sapvox-say/sapvox_say.h"

#include "platform/registry/registry.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// `code` is -1 when the program could not be started or did not exit normally, which matches no
// eSayExit value.
struct sRun {
  int code;
  std::string output;
};

// Runs the program as its own process with both streams captured.
sRun runSay(const std::string& arguments)
{
  // `arguments` reaches the shell as it stands, so callers quote paths and texts themselves.
  // Merging the streams lets one search cover both usage text and error messages.
  const std::string command = std::string("'") + build_paths::buildPath("SAPVOX_SAY") + "' " + arguments + " 2>&1";
  sRun run {-1, {}};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  // pclose waits for the process and returns a wait status, from which the exit code must be
  // extracted.
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A null `name` sets the key's default value. A failed ASSERT leaves only this function; the
// calling test goes on.
void setString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& data)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: "ab" counts as three characters.
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

const wchar_t kToken[] = L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\TestVoice";

// Writes both halves of the lookup: the user's DefaultTokenId names the machine key, and that key
// holds the CLSID. A second call replaces the CLSID.
void registerDefaultVoice(const std::wstring& clsid)
{
  setString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Speech\\Voices", L"DefaultTokenId",
            std::wstring(L"HKEY_LOCAL_MACHINE\\") + kToken);
  setString(HKEY_LOCAL_MACHINE, kToken, L"CLSID", clsid);
}

TEST(SapvoxSayCommandLine, ListsFragmentsInOrderWithTheirState)
{
  sSayOptions options;
  std::string error;
  ASSERT_TRUE(say_parse({"-o", "x.wav", "Привет.", "--rate", "-3", "--volume", "40", "--bookmark", "12",
                         "--silence", "1000", "--", "--not an option"},
                        options, error))
      << error;
  EXPECT_EQ(options.out, "x.wav");
  // Options and the "--" add no fragment, which leaves text, bookmark, silence and text.
  ASSERT_EQ(options.fragments.size(), 4u);
  EXPECT_EQ(options.fragments[0].kind, sSayFragment::eText);
  EXPECT_EQ(options.fragments[0].text, L"Привет.");
  EXPECT_EQ(options.fragments[0].rate, 0);
  EXPECT_EQ(options.fragments[0].volume, 100u);
  EXPECT_EQ(options.fragments[1].kind, sSayFragment::eBookmark);
  EXPECT_EQ(options.fragments[1].text, L"12");
  EXPECT_EQ(options.fragments[1].rate, -3);
  EXPECT_EQ(options.fragments[1].volume, 40u);
  EXPECT_EQ(options.fragments[2].kind, sSayFragment::eSilence);
  EXPECT_EQ(options.fragments[2].silenceMs, 1000u);
  EXPECT_EQ(options.fragments[3].text, L"--not an option");
}

TEST(SapvoxSayCommandLine, RefusesBadLinesWithAReason)
{
  // The numbers sit just outside the rules: 11 is one above the rate's range, 4294967296 one above
  // the largest silence, and "1e3" is no plain integer.
  const std::vector<std::vector<std::string>> kBad = {
      {"text"},                                  // no --out
      {"-o", "x.wav"},                           // nothing to speak
      {"-o"},                                    // value missing
      {"-o", "x.wav", "--rate", "11", "t"},
      {"-o", "x.wav", "--volume", "-1", "t"},
      {"-o", "x.wav", "--silence", "1e3"},
      {"-o", "x.wav", "--silence", "4294967296"},
      {"-o", "x.wav", "--text-file", "/no/such/file"},
      {"-o", "x.wav", "--speed", "1", "t"},
  };
  // Fresh options for each line, so that an --out or a fragment from an earlier one cannot hide
  // what is missing.
  for (const auto& arguments : kBad) {
    sSayOptions options;
    std::string error;
    EXPECT_FALSE(say_parse(arguments, options, error)) << arguments[0];
    EXPECT_FALSE(error.empty());
  }
}

class SapvoxSayProcess : public ::testing::Test {
 protected:
  // Ends in a space so that a text can follow directly. The WAV file lies inside the root, where
  // the test can look for it.
  std::string common() const { return "--root '" + m_root.root() + "' -o '" + m_root.root() + "/out.wav' "; }
  cTempDeviceRoot m_root;
};

TEST_F(SapvoxSayProcess, HelpAndUsageErrorsHaveTheirCodes)
{
  const sRun help = runSay("--help");
  EXPECT_EQ(help.code, eSayOk);
  EXPECT_NE(help.output.find("usage: sapvox-say"), std::string::npos);
  EXPECT_NE(help.output.find("exit codes"), std::string::npos);
  const sRun bad = runSay("--speed 3 text");
  EXPECT_EQ(bad.code, eSayUsage);
  EXPECT_NE(bad.output.find("unknown option --speed"), std::string::npos);
}

// Follows say_run's checks in order, each step curing the failure before it: no default voice, a
// malformed CLSID, an unregistered class, then a class without the engine interface.
TEST_F(SapvoxSayProcess, MissingVoiceOrEngineIsReported)
{
  sRun run = runSay(common() + "'Текст.'");
  EXPECT_EQ(run.code, eSayNoVoice) << run.output;
  EXPECT_NE(run.output.find("no default voice"), std::string::npos) << run.output;

  registerDefaultVoice(L"not a clsid");
  run = runSay(common() + "'Текст.'");
  EXPECT_EQ(run.code, eSayNoVoice) << run.output;
  EXPECT_NE(run.output.find("no valid CLSID"), std::string::npos) << run.output;

  const std::wstring clsid = L"{5F0E2C41-8A3B-4C7D-9E12-6B3A70C415D8}";
  registerDefaultVoice(clsid);
  run = runSay(common() + "'Текст.'");
  EXPECT_EQ(run.code, eSayNoEngine) << run.output;
  EXPECT_NE(run.output.find("0x80040154"), std::string::npos) << run.output;  // not registered

  // A server of another kind: it is created but offers no engine interface.
  std::string server = build_paths::buildPath("COM_TEST_SERVER");
  // COM takes the server's path from the default value of InprocServer32, hence the null name.
  setString(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str(), nullptr,
            std::wstring(server.begin(), server.end()));
  run = runSay(common() + "'Текст.'");
  EXPECT_EQ(run.code, eSayNoEngine) << run.output;
  EXPECT_NE(run.output.find("0x80004002"), std::string::npos) << run.output;
  // Every run above failed before openWav, so no output file may have appeared.
  EXPECT_FALSE(m_root.exists("/out.wav"));
}

}  // namespace
