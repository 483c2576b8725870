// What the navigator tests share: a temporary device root and a converted document laid down
// sentence by sentence through cSentenceDb, with the "skip_sym" setting chosen per test.
#pragma once

#include "app/settings/cSettingsRuntime.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct NavSentence {
  std::string text;  // UTF-8
  bool paragraphStart = false;
};

class cNavigatorFixture : public ::testing::Test {
protected:
  static constexpr const char* kDbPath = "/Internal Card/RUNTIME/CONVERTED/nav.db";

  cNavigatorFixture() {
    m_root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    setSkipSym(false);
  }

  static void setSkipSym(bool skip) {
    cSettingsRuntime::getInstance(true)->setInt("skip_sym", skip ? 1 : 0, false);
  }

  // Writes the document, ids from 1.
  static void writeDocument(const std::vector<NavSentence>& sentences) {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    int32_t id = 1;
    for (const NavSentence& s : sentences)
      ASSERT_TRUE(db.addSentence(id++, s.text, s.paragraphStart, 0, 0));
  }

  // Writes the document and opens the fixture's navigator over it.
  void makeDocument(const std::vector<NavSentence>& sentences) {
    writeDocument(sentences);
    ASSERT_TRUE(m_nav.open(kDbPath));
  }

  // The UTF-16 form of a UTF-8 literal, as the navigator hands texts out.
  static std::wstring w(const std::string& utf8) {
    cSentenceDb converter;
    return converter.toUtf16(utf8);
  }

  // The document position of the cursor.
  int32_t position() const { return m_nav.currentOffset() + m_nav.cursor(); }

  cTempDeviceRoot m_root;
  cDocDbNavigator m_nav{4901};
};
