// The text-documents mode over documents a test puts on the card: the program started in that
// mode with a documents' folder, and the sentences Play then reads.
#pragma once

#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace e2e_steps {

inline const std::string kDocumentsFolder = "/External Card/Документы";

// The text of a "text ..." transcript line without its outer blanks; none for other lines.
inline std::optional<std::string> spokenText(const std::string& line)
{
  if (line.rfind("text ", 0) != 0) return std::nullopt;
  const size_t first = line.find_first_not_of(' ', 5);
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

class cTextDocumentsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_vocamor.setTimeScale(4);
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 3}, {"doc_pass_by", 7}}, "MSGID_MODE_SYNTH"));
    ASSERT_TRUE(m_vocamor.insertCard());
    std::filesystem::create_directories(m_vocamor.root.hostPath(kDocumentsFolder));
  }

  std::string hostPath(const std::string& name) { return m_vocamor.root.hostPath(kDocumentsFolder + "/" + name); }

  void writeFile(const std::string& name, const std::string& bytes)
  {
    std::ofstream(hostPath(name), std::ios::binary) << bytes;
  }

  // Play converts the only document, which succeeds; then its first sentences are heard.
  void expectReadFromItsStart(const std::vector<std::string>& sentences)
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", kLong), "");
    for (const std::string& expected : sentences) EXPECT_EQ(spokenText(m_vocamor.nextSpokenText()), expected);
  }

  cVocamorProcess m_vocamor;
};

}  // namespace e2e_steps
