/*
 * Runs whole logRotate passes on a temporary device folder and checks which files remain, what the
 * record says and what reaches the program's log. The fixture gives each test a fresh folder and
 * its own recorders. Archives for the trimming tests are empty files stretched to a size, not
 * valid zips, which is enough because trimming goes by name and size alone. Logs that were really
 * packed are read back through unzip.
 */
#include "storage/logs/cRecursiveLogTreator.h"

#include "app/text/cp1251_convert.h"
#include "storage/logs/tests/unzip_tool.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kLogs = "/Internal Card/RUNTIME/LOGS/";

std::string logName(unsigned number, const char* extension)
{
  char name[32];
  // Pads to at least five digits: 7 and "zip" give "LOG00007.zip".
  std::snprintf(name, sizeof name, "LOG%.5u.%s", number, extension);
  return name;
}

// Whether `text` at `at` has the shape: '#' stands for any digit, other characters for themselves.
bool hasShapeAt(const std::string& text, size_t at, const std::string& shape)
{
  // `at` must not exceed the length of `text`, or this unsigned subtraction wraps to a huge value;
  // the caller passes a position returned by find.
  if (text.size() - at < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // isdigit is undefined for negative values other than EOF, which Windows-1251 letters can have
    // where char is signed.
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if (shape[i] == '#' ? std::isdigit(c) == 0 : c != static_cast<unsigned char>(shape[i])) return false;
  }
  return true;
}

class LogTreatorFixture : public testing::Test {
protected:
  // An archive of the given size; sparse, since only the listed size matters to the pass.
  void makeArchive(const std::string& name, uint64_t size)
  {
    // writeFile returns the host path, which resize_file needs since it works on the host's file
    // system, not on device paths.
    const std::string host = m_root.writeFile(std::string(kLogs) + name, "");
    std::filesystem::resize_file(host, size);
  }

  bool exists(const std::string& name) const { return m_root.exists(std::string(kLogs) + name); }

  std::string record() const { return m_root.readFile("/logrotate.log"); }

  // Declared first, so the folder is made before the recorders and outlives them.
  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
  cLogCapture m_log;
};

}  // namespace

TEST_F(LogTreatorFixture, CountLimitDeletesTheLowestNumbers)
{
  // 205 archives of 10240 bytes take 2099200 bytes, well below the size limit, so only the count
  // rule acts and removes five.
  for (unsigned n = 1; n <= 205; ++n) makeArchive(logName(n, "zip"), 10240);
  cRecursiveLogTreator treator;
  EXPECT_EQ(treator.logRotate(), 0);

  for (unsigned n = 1; n <= 5; ++n) EXPECT_FALSE(exists(logName(n, "zip"))) << n;
  for (unsigned n = 6; n <= 205; ++n) ASSERT_TRUE(exists(logName(n, "zip"))) << n;
  EXPECT_EQ(treator.archiveCount(), 200u);
  EXPECT_EQ(treator.archiveBytes(), 200u * 10240u);

  const std::string text = record();
  EXPECT_NE(text.find("==Found files==\nLOG00205.zip\nLOG00204.zip\n"), std::string::npos);
  // The totals from before the trimming: 205 * 10240 = 2099200.
  EXPECT_NE(text.find("LOG00002.zip\nLOG00001.zip\n_zipped_size: 2099200\n_zipped_log_files: 205\n"
                      "ZIPPED_LOGS_SIZE_LIMIT: 10485760\nZIPPED_LOGS_COUNT_LIMIT: 200\n" +
                      utf8_to_cp1251_str("В списке 205 файлов\n")),
            std::string::npos)
      << text;
  // The lowest number goes first, which leaves 2099200 - 10240 = 2088960.
  EXPECT_NE(text.find(utf8_to_cp1251_str("Удаляю 'LOG00001.zip' размер 10240 новый _zipped_size: 2088960\n")),
            std::string::npos);
  EXPECT_TRUE(m_log.contains(utf8_to_cp1251_str("cRecursiveLogTreator::logRotate: В списке 205 файлов")));
  // Routine trimming must not announce anything to the user.
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(LogTreatorFixture, SizeLimitTrimsOldestFirstAndKeepsTheNewest)
{
  constexpr uint64_t MiB = 1024 * 1024;
  // Dropping the oldest of three 4 MiB archives leaves 8 MiB, so two stay. Two of 5 MiB meet the
  // limit exactly and both stay, while one byte more costs the older one. A single archive of 12
  // MiB is over the limit but is the last one left.
  const struct {
    const char* what;
    std::vector<uint64_t> sizes;  // of LOG00001.zip, LOG00002.zip ...
    std::vector<bool> kept;
  } cases[] = {
      {"three of 6 MiB", {6 * MiB, 6 * MiB, 6 * MiB}, {false, false, true}},
      {"one of 12 MiB", {12 * MiB}, {true}},
      {"12 MiB in three", {4 * MiB, 4 * MiB, 4 * MiB}, {false, true, true}},
      {"exactly 10 MiB", {5 * MiB, 5 * MiB}, {true, true}},
      {"one byte over", {5 * MiB + 1, 5 * MiB}, {false, true}},
  };
  for (const auto& c : cases) {
    // Empties the logs folder, so archives kept in one case do not add to the totals of the next.
    m_root.remove("/Internal Card/RUNTIME/LOGS");
    for (size_t i = 0; i < c.sizes.size(); ++i) makeArchive(logName(unsigned(i + 1), "zip"), c.sizes[i]);
    cRecursiveLogTreator treator;
    treator.logRotate();
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(exists(logName(unsigned(i + 1), "zip")), c.kept[i]) << c.what << " " << i;
  }
}

TEST_F(LogTreatorFixture, OldTextLogsArePackedAndTheOpenOneIsSkipped)
{
  const std::string old = "line one\nline two\n" + std::string(5000, 'x');
  m_root.writeFile(std::string(kLogs) + "LOG00003.TXT", old);
  // packTextLog builds the candidate name with ".TXT", so finding this file relies on device paths
  // ignoring case.
  m_root.writeFile(std::string(kLogs) + "LOG00004.txt", "lower case\n");
  m_root.writeFile(std::string(kLogs) + "LOG00005.TXT", "being written\n");
  m_root.writeFile(std::string(kLogs) + "NOTES.TXT", "not a log\n");

  // The callback's spelling differs in case from the file on the device; path_normalize has to
  // make the two equal.
  cRecursiveLogTreator treator([] { return std::string("/Internal Card/RUNTIME/LOGS/log00005.txt"); });
  treator.logRotate();

  EXPECT_FALSE(exists("LOG00003.TXT"));
  EXPECT_FALSE(exists("LOG00004.txt"));
  EXPECT_TRUE(exists("LOG00005.TXT"));
  EXPECT_FALSE(exists("LOG00005.zip"));
  EXPECT_TRUE(exists("NOTES.TXT"));

  const std::string archive = shell_quoted(m_root.hostPath(std::string(kLogs) + "LOG00003.zip"));
  int status = -1;
  const std::string tested = unzip_tool("-t " + archive, &status);
  EXPECT_EQ(status, 0) << tested;
  // A single entry, because no LOG00003 without extension lies beside the log.
  EXPECT_EQ(unzip_tool("-Z1 " + archive, &status), "LOG00003.TXT\n");
  EXPECT_EQ(unzip_tool("-p " + archive + " LOG00003.TXT", &status), old);
  const std::string verbose = unzip_tool("-v " + archive, &status);
  // "Defl:X" is unzip's mark for deflate at maximum compression.
  EXPECT_NE(verbose.find("Defl:X"), std::string::npos) << "deflated at the highest level\n" << verbose;

  const std::string lower = shell_quoted(m_root.hostPath(std::string(kLogs) + "LOG00004.zip"));
  unzip_tool("-t " + lower, &status);
  EXPECT_EQ(status, 0);
  // Without an entry name -p prints the whole archive, so this also shows that nothing else was
  // packed.
  EXPECT_EQ(unzip_tool("-p " + lower, &status), "lower case\n");

  const std::string text = record();
  EXPECT_NE(text.find("Append file /Internal Card/RUNTIME/LOGS/LOG00003.TXT\nfinalize ZIP...\nDone.\n"),
            std::string::npos)
      << text;
  // 14 is the length of "being written" with its line end.
  EXPECT_NE(text.find("File /Internal Card/RUNTIME/LOGS/LOG00005.TXTis currently open, size 14, skipped\n"),
            std::string::npos)
      << text;
}

TEST_F(LogTreatorFixture, PackingFailureKeepsTheLogAndTheArchive)
{
  m_root.writeFile(std::string(kLogs) + "LOG00007.TXT", "text log\n");
  // The zip that packing would create differs from this name only in case, so the writer refuses
  // to start and the text log has to stay.
  m_root.writeFile(std::string(kLogs) + "LOG00007.ZIP", "an older archive");

  cRecursiveLogTreator treator;
  treator.logRotate();

  EXPECT_EQ(m_root.readFile(std::string(kLogs) + "LOG00007.TXT"), "text log\n");
  EXPECT_EQ(m_root.readFile(std::string(kLogs) + "LOG00007.ZIP"), "an older archive");
  EXPECT_NE(record().find("EXCEPTION I/O error(Bad output stream)\n"), std::string::npos) << record();
  // Matched in two pieces around the line number, which shifts whenever the source is edited.
  EXPECT_TRUE(m_log.contains("cRecursiveLogTreator::OnFile in cRecursiveLogTreator("));
  EXPECT_TRUE(m_log.contains("): Poco exception: I/O error ('Bad output stream')"));
  const std::string errorLog = m_root.readFile(std::string(kLogs) + "ERROR.LOG");
  EXPECT_NE(errorLog.find("Poco exception: I/O error ('Bad output stream')"), std::string::npos) << errorLog;
  EXPECT_NE(errorLog.find("cRecursiveLogTreator::OnFile"), std::string::npos) << errorLog;
}

TEST_F(LogTreatorFixture, UnnumberedArchivesGoFirstAndEveryArchiveGoesWhereItLies)
{
  for (unsigned n = 1; n <= 200; ++n) makeArchive(logName(n, "zip"), 100);
  makeArchive("export.zip", 100);
  makeArchive("old/LOG00001.zip", 100);  // as old as the top one, listed after it

  cRecursiveLogTreator treator;
  treator.logRotate();

  // 202 archives: the one without a number goes first, then the older of the two number 1s.
  EXPECT_FALSE(exists("export.zip"));
  // Both LOG00001.zip rank equal, so the stable sort leaves them in walk order and the one listed
  // later is deleted first.
  EXPECT_FALSE(exists("old/LOG00001.zip"));
  EXPECT_TRUE(exists("LOG00001.zip")) << "an archive of the same name elsewhere stays";
  EXPECT_EQ(treator.archiveCount(), 200u);
  // 202 * 100 = 20200 bytes at the start; the first deletion leaves 20100.
  EXPECT_NE(record().find(utf8_to_cp1251_str("Удаляю 'export.zip' размер 100 новый _zipped_size: 20100\n")),
            std::string::npos);
}

TEST_F(LogTreatorFixture, RecordLivesAtTheTopAndGrowsByPass)
{
  cRecursiveLogTreator first;
  first.logRotate();
  // A second object, so the record must be appended to through the file itself and not through a
  // stream kept open.
  cRecursiveLogTreator second;
  second.logRotate();

  EXPECT_FALSE(m_root.exists(std::string(kLogs) + "logrotate.log"));
  const std::string text = record();
  // Each pass: an empty line, the time, and the walk's findings.
  const std::string pass = "\nDatetime: ##:##:##.###\n==Found files==\n_zipped_size: 0\n";
  int passes = 0;
  // Each search resumes one character past the last match, so a pass is counted once.
  for (size_t at = text.find("\nDatetime: "); at != std::string::npos; at = text.find("\nDatetime: ", at + 1)) {
    EXPECT_TRUE(hasShapeAt(text, at, pass)) << text;
    ++passes;
  }
  EXPECT_EQ(passes, 2) << text;
}
