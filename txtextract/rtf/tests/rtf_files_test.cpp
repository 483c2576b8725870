// The conversion as a whole: the files it opens and writes, their failures, progress and cancel.
#include "txtextract/rtf/tests/rtf_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

using namespace rtf_documents;

namespace {

// A body of about `bytes` bytes: paragraphs of plain and escaped text.
std::string longDocument(size_t bytes)
{
  // The raw string leaves the outer group open until the brace added on return. It is 45 bytes
  // long and each paragraph adds 45 more, 18 of which come out as text, so asking for 200 * 1024
  // bytes gives 204841.
  std::string rtf = R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}})";
  while (rtf.size() < bytes) rtf += "\\pard\\f0\\fs24 Line of text \\'e0\\'e1\\'e2.\\par\n";
  return rtf + "}";
}

}  // namespace

TEST(RtfFiles, SourcesAndDestinationsThatCannotBeUsed)
{
  const cTempDeviceRoot root;
  // This source converts without error, so the rows with a bad destination can fail only because
  // of the destination.
  root.writeFile(kSource, "{ok}");
  root.makeDir("/External Card/folder.rtf");
  struct Case {
    const char* name;
    const char* source;
    const char* destination;
  };
  const Case cases[] = {
      {"missing source", "/External Card/missing.rtf", kDestination},
      {"source in a missing folder", "/External Card/none/doc.rtf", kDestination},
      {"source is a folder", "/External Card/folder.rtf", kDestination},
      {"no source path", nullptr, kDestination},
      {"destination in a missing folder", kSource, "/Internal Card/none/doc.txt"},
      {"destination is a folder", kSource, "/External Card/folder.rtf"},
      {"no destination path", kSource, nullptr},
      {"destination above the device root", kSource, "/../../doc.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertRtf2Txt(c.source, c.destination, nullptr, nullptr), 0);
  }
  // A failed conversion must not create the missing folder, nor may any row change the source.
  EXPECT_FALSE(root.exists("/Internal Card/none"));
  EXPECT_EQ(root.readFile(kSource), "{ok}");
}

TEST(RtfFiles, NamesAreFoundWithoutRegardToCaseAndInCp1251)
{
  const cTempDeviceRoot root;
  // "Kniga.rtf" in Cyrillic, Windows-1251 on the device, UTF-8 on the host.
  root.writeFile("/External Card/\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.RTF", R"({\'cf\par})");
  // The request differs from the stored name in encoding and in the case of its extension, and the
  // destination is written with backslashes. Reading it back with forward slashes must reach the
  // same file.
  EXPECT_EQ(ConvertRtf2Txt("/External Card/\xca\xed\xe8\xe3\xe0.rtf", "\\Internal Card\\RUNTIME\\out.txt", nullptr, nullptr),
            1);
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/out.txt"), "\xcf\n");
}

TEST(RtfFiles, AFullDiskFailsTheConversion)
{
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  const cTempDeviceRoot root;
  // This gives about 120 KB of text. The parser asks the writer for failures at 512-byte marks
  // even without a callback, so a long run can stop before its source ends.
  root.writeFile(kSource, longDocument(300 * 1024));
  const std::string full = root.hostPath("/Internal Card/RUNTIME/full.txt");
  // Through the link the destination opens like a normal file, but its writes fail for lack of
  // space.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  EXPECT_EQ(ConvertRtf2Txt(kSource, "/Internal Card/RUNTIME/full.txt", nullptr, nullptr), 0);
  // Even a short text that fits the buffers fails when it is flushed at the end.
  root.writeFile(kSource, "{a}");
  EXPECT_EQ(ConvertRtf2Txt(kSource, "/Internal Card/RUNTIME/full.txt", nullptr, nullptr), 0);
}

TEST(RtfFiles, ProgressRisesFromZeroAndTheTextIsTheSameWithout)
{
  const cTempDeviceRoot root;
  const std::string rtf = longDocument(200 * 1024);
  const Conversion without = convertRtf(root, rtf);
  ASSERT_EQ(without.result, 1);

  const cProgressRecorder recorder;
  const Conversion with = convertRtf(root, rtf, &cProgressRecorder::callback);
  EXPECT_EQ(with.result, 1);
  EXPECT_EQ(with.text, without.text);
  ASSERT_FALSE(recorder.percents().empty());
  EXPECT_EQ(recorder.percents().front(), 0);
  // One call at the start, then one before every 512th byte.
  EXPECT_EQ(recorder.percents().size(), 1 + rtf.size() / 512);
  EXPECT_TRUE(std::is_sorted(recorder.percents().begin(), recorder.percents().end()));
  // The last mark lies just before byte 204800 of 204841, which rounds down to 99.
  EXPECT_GE(recorder.percents().back(), 99);
  EXPECT_LE(recorder.percents().back(), 100);
  EXPECT_FALSE(recorder.cancelByteWasSet());
}

TEST(RtfFiles, CancelEndsTheConversionAndKeepsWhatWasWritten)
{
  const cTempDeviceRoot root;
  const std::string rtf = longDocument(200 * 1024);
  const std::string whole = convertRtf(root, rtf).text;
  {
    // The opening call cancels before a byte is read. The full conversion above left its text in
    // the same destination, so an empty result also shows that the old text is gone.
    const cProgressRecorder recorder(1);
    const Conversion conversion = convertRtf(root, rtf, &cProgressRecorder::callback);
    EXPECT_EQ(conversion.result, 0);
    EXPECT_EQ(recorder.percents().size(), 1u);
    EXPECT_TRUE(root.exists(kDestination));
    EXPECT_EQ(conversion.text, "");
  }
  {
    // The 100th call is the 99th mark, about 50 KB into the source, so roughly 20 KB of text has
    // come out by then.
    const cProgressRecorder recorder(100);
    const Conversion conversion = convertRtf(root, rtf, &cProgressRecorder::callback);
    EXPECT_EQ(conversion.result, 0);
    EXPECT_EQ(recorder.percents().size(), 100u);
    // What was read before the cancel is in the file: a beginning of the whole text.
    EXPECT_GT(conversion.text.size(), 1000u);
    EXPECT_LT(conversion.text.size(), whole.size());
    EXPECT_EQ(whole.compare(0, conversion.text.size(), conversion.text), 0);
  }
}

TEST(RtfFiles, AnEmptySourceGivesAnEmptyText)
{
  const cTempDeviceRoot root;
  const cProgressRecorder recorder;
  const Conversion conversion = convertRtf(root, "", &cProgressRecorder::callback);
  EXPECT_EQ(conversion.result, 1);
  EXPECT_TRUE(root.exists(kDestination));
  EXPECT_EQ(conversion.text, "");
  // No mark is reached, so the opening 0 stays the only call and no percentage is worked out from
  // a size of 0.
  EXPECT_EQ(recorder.percents(), std::vector<int>{0});
}
