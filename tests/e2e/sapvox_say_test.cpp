// Sapvox end to end: vocamor installs a voice package from the external card at start-up and
// registers the voice; then another program on the device (sapvox-say, its own process) finds
// the engine through the registry and COM and speaks with it.
#include "cVocamorProcess.h"
#include "sapvox/tests/sapvox_say_run.h"
#include "testsupport/build_paths.h"
#include "testsupport/cZipMaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string binaryDir()
{
  const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  return dir ? dir : ".";
}

std::string fileBytes(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A voice package as the maker ships it: the version file first and stored (its version text
// is read from the package's first bytes), the engine's libraries with Sapvox's server among
// them, and the voice data.
bool writeVoicePackage(const std::string& hostPath)
{
  const std::string server = fileBytes(build_paths::buildPath("SAPVOX_LIBRARY_PATH"));
  if (server.empty()) return false;
  const std::string voice = "Sapvox/voices/hqm-ref-Russian-Alyona-22khz/rur/";
  return cZipMaker()
      .addStored("Sapvox/ver.txt", "babile_ver=2042\r\n")
      .add("Sapvox/libcwce.dll", "runtime")
      .add("Sapvox/babiledll.dll", "synthesiser")
      .add("Sapvox/Sapvox.dll", server)
      .add(voice + "rur_alyona_22k_ns.bvcu.ini",
           "; Alyona, 22 kHz\r\nMBR \"rur_alyona_22k.mbr\" [FILEMAP]\r\nBNF \"rur.bnf\"\r\n")
      .add(voice + "rur_alyona_22k.mbr", "diphones")
      .add(voice + "rur.bnf", "grammar")
      .write(hostPath);
}

// Whether the registry file holds `text` within the bound (vocamor writes it at start-up).
bool registryHolds(const cTempDeviceRoot& root, const std::string& text)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (root.readFile("/Windows/registry.ini").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(SapvoxSay, ProgramSpeaksWithTheVoiceThatVocamorInstalled)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(writeVoicePackage(vocamor.root.hostPath("/External Card/Sapvox.zip")));
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_TRUE(registryHolds(vocamor.root, "TtsEng.SapvoxEngine.1"));
  ASSERT_TRUE(vocamor.root.exists("/Internal Card/Voices/Sapvox/Sapvox.dll"));

  const std::string text = "Книга открыта. Глава первая";
  const std::string wavPath = vocamor.root.root() + "/say.wav";
  int exitCode = -1;
  const std::string output =
      sapvoxsay::runSay(binaryDir() + "/sapvox-say", vocamor.root.root(), "-o '" + wavPath + "' '" + text + "'", exitCode);
  ASSERT_EQ(exitCode, 0) << output;
  // "Книга" "открыта" "Глава" "первая".
  sapvoxsay::expectSpoken(output, wavPath, text, 2, {0, 6, 15, 21}, vocamor.root.root());
}

}  // namespace
