// What the numeral tests share: a phrase on a fresh device root, and the message ids it holds
// read back from its chunks, without the "MSGID_" prefix ("silence" for a pause, "text" for a
// plain text).
#pragma once

#include "sound/phrase/cComplexPhrase.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numbers_test {

using Ids = std::vector<std::string>;

// The chunks of a phrase as short ids.
inline Ids ids(const cComplexPhrase& phrase)
{
  Ids out;
  for (const cComplexPhrase::PhraseChunk& chunk : phrase.chunks()) {
    const std::string word = chunk.transcript.substr(0, chunk.transcript.find(' '));
    out.push_back(word.rfind("MSGID_", 0) == 0 ? word.substr(6) : word);
  }
  return out;
}

class cPhraseIdsTest : public ::testing::Test {
protected:
  cTempDeviceRoot m_root;
};

}  // namespace numbers_test
