// Reading a UTF-8 text as a temporary document: it is converted and read, Stop during the
// conversion cancels it, and the temporary files never stay behind.
#include "sound/docread/tests/docread_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "sound/docread/cSynthFileDbSimplified.h"
#include "sound/player/PlayResult.h"

#include <filesystem>

using namespace docread_test;
using spoken_test::Ids;

namespace {

constexpr const char* kTmp = "/Internal Card/RUNTIME/TMP";

class cSimplifiedTest : public cDocReadTest {
protected:
  size_t tmpEntries() const
  {
    const std::string folder = m_root.hostPath(kTmp);
    // The folder may not exist yet, and a directory_iterator on a missing path would throw.
    if (!std::filesystem::exists(folder)) return 0;
    // The default-constructed iterator is the end, so the distance is the number of entries.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                              std::filesystem::directory_iterator()));
  }

  Ids sentencesHeard()
  {
    Ids out;
    for (const std::string& item : heard())
      if (item.rfind("text:", 0) == 0) out.push_back(item);
    return out;
  }
};

}  // namespace

TEST_F(cSimplifiedTest, TheTextIsReadAndItsFilesRemoved)
{
  cSynthFileDbSimplified reader("HLPID_INTERNET_MODE");
  EXPECT_EQ(reader.helpId(), "HLPID_INTERNET_MODE");
  EXPECT_EQ(reader.playStringAsDocfileUtf8("Новости дня. Погода хорошая."), ePlayFragmentCompleted);
  EXPECT_EQ(sentencesHeard(), (Ids{"text:Новости дня.", "text:Погода хорошая."}));
  // Counted while the reader still exists, so the files must be gone when the call returns, not
  // when the object is destroyed.
  EXPECT_EQ(tmpEntries(), 0u);
}

TEST_F(cSimplifiedTest, StopDuringTheConversionCancelsAndStaysWaiting)
{
  // Stop is waiting before the conversion begins, so its first look at the keys already finds it.
  kbd_replace_pending_key(eScanStop);
  cSynthFileDbSimplified reader("HLPID_INTERNET_MODE");
  // A cancelled conversion commits nothing, so nothing is read.
  EXPECT_EQ(reader.playStringAsDocfileUtf8("Первая строка.\nВторая строка.\n"), ePlayError);
  EXPECT_EQ(heard(), Ids{"CANCELLED_1"});
  EXPECT_EQ(kbd_pending_key(), eScanStop) << "the owner's loop sees the Stop";
  EXPECT_EQ(tmpEntries(), 0u);
}

TEST_F(cSimplifiedTest, TheConverterIsStoppedOnlyByStopAndTheJoystick)
{
  // A key that stops the converter stays pending for the caller; another key is taken off the
  // queue, so Play leaves eScanNone.
  const struct {
    int key;
    int answer;
    int left;
  } cases[] = {
      {eScanStop, 1, eScanStop},
      {eScanJoystickDown, 1, eScanJoystickDown},
      {eScanJoystickUp, 1, eScanJoystickUp},
      {eScanJoystickLeft, 1, eScanJoystickLeft},
      {eScanJoystickRight, 1, eScanJoystickRight},
      {eScanPlay, 0, eScanNone},
      {eScanSleep, 0, eScanNone},
      {eScanNone, 0, eScanNone},
  };
  cSynthFileDbSimplified reader("HLPID_INTERNET_MODE");
  for (const auto& c : cases) {
    // The answer must depend on the key alone, so a negative and an ordinary progress value are
    // both tried.
    for (const int progress : {-1, 40}) {
      // A stopping key is still pending from the step before and has to be cleared.
      kbd_init();
      kbd_replace_pending_key(c.key);
      // The callback is static and gets its reader through the pointer, as the converter would
      // pass it.
      EXPECT_EQ(cSynthFileDbSimplified::onNtrProgress(progress, &reader), c.answer) << c.key << " at " << progress;
      EXPECT_EQ(kbd_pending_key(), c.left) << c.key << " at " << progress;
    }
  }
}

TEST_F(cSimplifiedTest, NoTemporaryFolderMeansNothingIsRead)
{
  // A file where the folder should be: no temporary file can be made.
  m_root.writeFile(kTmp, "not a folder");
  cSynthFileDbSimplified reader("HLPID_INTERNET_MODE");
  EXPECT_EQ(reader.playStringAsDocfileUtf8("Текст."), 0);
  // The failure is silent: not even an error message is spoken.
  EXPECT_TRUE(heard().empty());
  // The file in the way must be left as it was, not replaced by a folder.
  EXPECT_EQ(m_root.readFile(kTmp), "not a folder");
}
