// The transcript file: the line forms every sound writes, appended and flushed in order, and
// nothing at all without VOCAMOR_TRANSCRIPT.
#include "sound/speech/transcript.h"

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(Transcript, LineForms)
{
  struct Case {
    std::string line;
    std::string expected;
  };
  // The path cases start from Windows-1251 bytes and expect UTF-8. The last one has " from "
  // inside the file name, which is why a reader must split at the last occurrence.
  const Case cases[] = {
      {transcript_message("MSGID_YES", "да"), "MSGID_YES да"},
      {transcript_text("привет"), "text привет"},
      {transcript_silence(), "silence"},
      {transcript_clip(), "clip"},
      {transcript_clip("Джойстик вправо."), "clip Джойстик вправо."},
      {transcript_signal(4), "signal 4"},
      {transcript_file("/External Card/\xca\xed\xe8\xe3\xe0.mp3", 12000),
       "file /External Card/Книга.mp3 from 12000 ms"},
      {transcript_file("/External Card/Songs from Home.mp3", 0), "file /External Card/Songs from Home.mp3 from 0 ms"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, c.line);
}

TEST(Transcript, AppendsLinesInOrderAndFlattensLineBreaks)
{
  cTempDeviceRoot root;
  const std::string path = root.root() + "/transcript.txt";
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // transcript opens the file. Its survival proves that the file is appended to, not truncated.
  std::ofstream(path) << "earlier\n";
  setenv("VOCAMOR_TRANSCRIPT", path.c_str(), 1);
  transcript_line("text one");
  transcript_lines({"text two\nstill two", "silence"});
  // The transcript still has the file open here, so the lines are readable only because each call
  // flushes.
  EXPECT_EQ((std::vector<std::string>{"earlier", "text one", "text two still two", "silence"}),
            cTranscriptReader(path).allLines())
      << "each line is on disk as soon as it is written";
}

TEST(Transcript, NothingIsWrittenWithoutTheVariable)
{
  cTempDeviceRoot root;
  const std::string path = root.root() + "/transcript.txt";
  setenv("VOCAMOR_TRANSCRIPT", path.c_str(), 1);
  // This first line makes the file exist and open, so the test also shows that removing the
  // variable stops a transcript already in use.
  transcript_line("text kept");
  unsetenv("VOCAMOR_TRANSCRIPT");
  transcript_line("text dropped");
  EXPECT_EQ((std::vector<std::string>{"text kept"}), cTranscriptReader(path).allLines());
}

}  // namespace
