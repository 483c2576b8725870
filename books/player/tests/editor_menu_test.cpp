// The editor's menu items: what each element is, and the items that ask before they act, with
// Stop keeping the menu and the recording and Play doing the deed and closing the menu.
#include "books/player/tests/player_editor_fixture.h"

#include "app/menus/MenuElement.h"
#include "books/player/recording_menu.h"
#include "testsupport/cTranscriptReader.h"

#include <chrono>
#include <future>

using namespace editor_test;

namespace {

const std::string kMenuName = "Запись 00001.mp3";
// Text constants here are UTF-8. The device root takes this full path, while the reader is opened
// with the bare name relative to the record folder.
const std::string kMenuFile = kMemoFolder + "/" + kMenuName;

const char* const kItems[] = {"MSGID_EXPORT_ONE",      "MSGID_EXPORT_ALL",  "MSGID_DEL_RECORD",
                              "MSGID_DEL_ALL_RECS",    "MSGID_REC_SEL_BEGIN", "MSGID_REC_SEL_END",
                              "MSGID_REC_SEL_CANCEL",  "MSGID_REC_SEL_DEL", "MSGID_REC_SEL_REPLACE",
                              "MSGID_REC_EXTRACT_RANGE", "MSGID_REC_AT_END", "MSGID_REC_INSERT",
                              "MSGID_REC_EDIT_UNDO"};

class EditorMenuTest : public EditorTest {
protected:
  // The transcript belongs to a base class, which is constructed before any member of this class,
  // so m_heard can be bound to it here.
  EditorMenuTest() : m_heard(m_transcript) {}

  // Plays the item on a thread of its own and answers its confirmation with `word`; the
  // handler's result (1 keep the menu, 0 close it), or -1 when it did not return.
  int playConfirmed(cBookMp3& reader, const char* msgid, uint16_t word)
  {
    // The lookup result is dereferenced on the other thread without a check, so the id has to be
    // one of kItems.
    MenuElement* item = recording_menu_item(msgid);
    // The handler blocks until a key answers it, so it needs a thread of its own while this one
    // presses the key. With a deferred launch it would not start until get() and the prompt would
    // never come.
    auto running = std::async(std::launch::async, [item, &reader] {
      return item->m_onPressPlayButton(0, static_cast<cBookReader*>(&reader)) ? 1 : 0;
    });
    // The key goes down only after the prompt has been heard, so it answers this question. A
    // missed prompt is a non-fatal failure, and the key is still pressed so that a waiting handler
    // can end.
    EXPECT_TRUE(m_heard.waitForLine("MSGID_CONFIRM_PLEASE "));
    m_keys.press(word);
    m_keys.release();
    // The value -1 matches neither expected result, so a handler that runs past twenty seconds
    // fails the caller's comparison.
    return running.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? running.get() : -1;
  }

  cTranscriptReader m_heard;
};

TEST_F(EditorMenuTest, EveryItemIsAnActionWithOnlyAPlayHandler)
{
  for (const char* id : kItems) {
    SCOPED_TRACE(id);
    const MenuElement* item = recording_menu_item(id);
    // Fatal, because the checks below dereference the item.
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->m_msg_on_select, id);
    EXPECT_EQ(item->m_type, eMenuAction);
    EXPECT_EQ(item->m_context, 0);
    EXPECT_EQ(item->m_children, nullptr);
    EXPECT_NE(item->m_onPressPlayButton, nullptr);
    EXPECT_EQ(item->m_onUp, nullptr);
    EXPECT_EQ(item->m_onDown, nullptr);
    EXPECT_EQ(item->m_onEnter, nullptr);
    EXPECT_EQ(item->m_onExit, nullptr);
    EXPECT_EQ(item->m_onCancel, nullptr);
    EXPECT_EQ(item->m_onSelect, nullptr);
  }
  // An id outside the editor's items and a null id are both answered with null.
  EXPECT_EQ(recording_menu_item("MSGID_EQ_SETTINGS"), nullptr);
  EXPECT_EQ(recording_menu_item(nullptr), nullptr);
}

TEST_F(EditorMenuTest, CancellingTheSelectionSaysDoneWithOrWithoutOne)
{
  makeRecording(kMenuFile, {.seconds = 1});
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kMenuName);
  MenuElement* item = recording_menu_item("MSGID_REC_SEL_CANCEL");

  // The handler keeps the menu open in both cases. Without a selection the missing one is named
  // before DONE.
  EXPECT_TRUE(item->m_onPressPlayButton(0, static_cast<cBookReader*>(&reader)));
  EXPECT_EQ(spoken(), (Ids{"NO_SELECTION", "DONE"}));

  markBegin(reader, 700);
  // Drops what marking the begin said, so that spoken() returns the handler's words alone.
  newLines();
  EXPECT_TRUE(item->m_onPressPlayButton(0, static_cast<cBookReader*>(&reader)));
  EXPECT_EQ(spoken(), (Ids{"DONE"}));
  EXPECT_EQ(reader.selectionBegin(), cBookMp3::kNoSelectionBegin);
}

TEST_F(EditorMenuTest, DeletingARecordAsksFirst)
{
  const std::string original = makeRecording(kMenuFile, {.seconds = 1});
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kMenuName);

  // Stop is tried first because the file has to survive for the Play round.
  EXPECT_EQ(playConfirmed(reader, "MSGID_DEL_RECORD", KBD_BIT_STOP), 1);
  EXPECT_TRUE(sameBytes(bytesOf(kMenuFile), original));
  const Ids asked = heard();
  // Guards the indexing up to asked[3] below.
  ASSERT_GE(asked.size(), 4u);
  EXPECT_EQ(Ids(asked.begin(), asked.begin() + 2), (Ids{"WILLBE", "DEL_RECORD"}));
  // Searching backwards from position 0 is a starts-with test. The name itself is not compared.
  EXPECT_EQ(asked[2].rfind("text:", 0), 0u) << "the file's name follows";
  EXPECT_EQ(asked[3], "CONFIRM_PLEASE");

  EXPECT_EQ(playConfirmed(reader, "MSGID_DEL_RECORD", KBD_BIT_PLAY), 0);
  EXPECT_FALSE(exists(kMenuFile));
  EXPECT_TRUE(m_heard.waitForLine("MSGID_DONE "));
}

TEST_F(EditorMenuTest, DeletingTheSelectionAndUndoingItAskFirst)
{
  const std::string original = makeRecording(kMenuFile, {.seconds = 4});
  // Measured before the edit, as the reference for the cut below.
  const long originalLength = decodedLength(kMenuFile);
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kMenuName);
  markBegin(reader, 1000);
  markEnd(reader, 3000);

  EXPECT_EQ(playConfirmed(reader, "MSGID_REC_SEL_DEL", KBD_BIT_STOP), 1);
  EXPECT_TRUE(sameBytes(bytesOf(kMenuFile), original));
  EXPECT_TRUE(reader.hasSelection());

  EXPECT_EQ(playConfirmed(reader, "MSGID_REC_SEL_DEL", KBD_BIT_PLAY), 0);
  // From 1000 to 3000 ms is 2 s, or 44100 samples at 22050 Hz. The result may be off by one
  // 576-sample frame.
  EXPECT_NEAR(decodedLength(kMenuFile), originalLength - 2 * 22050, kFrame22k);

  EXPECT_EQ(playConfirmed(reader, "MSGID_REC_EDIT_UNDO", KBD_BIT_STOP), 1);
  // A refused undo leaves the shortened file in place, so it still differs from the original and
  // the next round has something to undo.
  EXPECT_FALSE(sameBytes(bytesOf(kMenuFile), original));
  EXPECT_EQ(playConfirmed(reader, "MSGID_REC_EDIT_UNDO", KBD_BIT_PLAY), 0);
  EXPECT_TRUE(sameBytes(bytesOf(kMenuFile), original));
  EXPECT_TRUE(m_heard.waitForLine("MSGID_UNDO_DONE "));
}

}  // namespace
