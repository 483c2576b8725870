// The calls lent to txtextract in a real conversion: a DAISY book converts with its progress
// spoken, and a pending Stop cancels a DAISY 2.02 conversion without being taken.
#include "app/keyboard/kbd.h"
#include "app/longop/longop.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/phrase_msgdb_fixture.h"
#include "txtextract/txtextract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr char kCancelled[] = "\xce\xf2\xec\xe5\xed\xe5\xed\xee";  // "Отменено"

class LongOperationConversion : public testing::Test {
protected:
  LongOperationConversion()
  {
    m_transcript = m_root.root() + "/transcript.txt";
    setenv("VOCAMOR_TRANSCRIPT", m_transcript.c_str(), 1);
    setenv("VOCAMOR_AUDIO", "null", 1);
    phrase_set_narrator_select(0);
    m_db = std::make_unique<cPhraseMsgDb>(m_root.hostPath("/Internal Card/bin/msg2025.db"));
    for (const char* id : {"MSGID_PERCENT1", "MSGID_PERCENT2", "MSGID_PERCENT3"}) m_db->addText(id, "%");
    TxtExtractRegisterExeExports(LongOperationStart, LongOperationCb, LongOperationStop, CheckKeyboardBreak);
    kbd_init();
  }
  ~LongOperationConversion() override
  {
    TxtExtractRegisterExeExports(nullptr, nullptr, nullptr, nullptr);
    // The progress reports started the speech channel's thread; it ends before the statics go.
    cSoundChannelLockStatic::instance().shutdown();
  }

  cDaisyBookMaker::Book writeBook(cDaisyBookMaker::eDaisyVersion version, int clips)
  {
    cDaisyBookMaker::Options options;
    options.version = version;
    options.clips = clips;
    options.smilFiles = clips / 50;
    options.headings = cDaisyBookMaker::spreadHeadings(clips, 50, {1, 2});
    return cDaisyBookMaker::write(m_root.hostPath("/External Card/book"), options);
  }

  std::string transcript() const
  {
    std::ifstream file(m_transcript);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  cTempDeviceRoot m_root;
  std::string m_transcript;
  std::unique_ptr<cPhraseMsgDb> m_db;
  char m_error[256] = {};
};

TEST_F(LongOperationConversion, TheSpokenMethodSaysPercentagesWhileABookConverts)
{
  cSettingsRuntime::getInstance(true)->setInt("long_oper_method", 2, true);
  // The first report comes 5 s of program time after the start; a book of 50 000 clips
  // converts long enough for it to be heard on a busy machine too.
  clock_set_time_scale(2000);
  const cDaisyBookMaker::Book book = writeBook(cDaisyBookMaker::eDaisy3, 50000);
  const std::string source = "/External Card/book/" + book.entryName;
  ASSERT_NE(ConvertDaisy2BIN(source.c_str(), "/External Card/book/book.b2", m_error, sizeof m_error), 0)
      << m_error;
  EXPECT_NE(transcript().find("MSGID_PERCENT"), std::string::npos) << transcript();
  EXPECT_EQ(book.compareNavFile(m_root.hostPath("/External Card/book/book.b2"), "/External Card/book/"), "");
}

TEST_F(LongOperationConversion, APendingStopCancelsOnlyTheNccConversionAndStaysPending)
{
  cSettingsRuntime::getInstance(true)->setInt("long_oper_method", 0, true);
  const struct {
    cDaisyBookMaker::eDaisyVersion version;
    bool cancelled;
  } rows[] = {{cDaisyBookMaker::eDaisy202, true}, {cDaisyBookMaker::eDaisy3, false}};
  for (const auto& row : rows) {
    const cDaisyBookMaker::Book book = writeBook(row.version, 100);
    const std::string source = "/External Card/book/" + book.entryName;
    kbd_replace_pending_key(eScanStop);
    m_error[0] = '\0';
    const int result = ConvertDaisy2BIN(source.c_str(), "/External Card/book/nav.b2", m_error, sizeof m_error);
    EXPECT_EQ(result == 0, row.cancelled) << book.entryName << ": " << m_error;
    if (row.cancelled) {
      EXPECT_STREQ(m_error, kCancelled);
    }
    EXPECT_EQ(kbd_pending_key(), eScanStop) << book.entryName;
  }
}

}  // namespace
