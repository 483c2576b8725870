/*
 * Checks the zip writer in a temporary device folder: the entries it packs, its refusal to touch
 * an existing archive and the removal of an unfinished one. The finished archive is read back by
 * the system's unzip. Failures go through failureOf, which turns an exception into its message, so
 * one comparison covers both a throw and its absence.
 */
#include "storage/logs/cLogZipWriter.h"

#include "storage/logs/tests/unzip_tool.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr const char* kArchive = "/Internal Card/RUNTIME/LOGS/LOG00001.zip";

// The message of the failure that `action` throws; none when it throws nothing.
template <class Action>
std::optional<std::string> failureOf(Action action)
{
  try {
    action();
  } catch (const cZipException& e) {
    // The failures provoked here share one kind, so it is checked once and the tests compare just
    // the message.
    EXPECT_EQ(e.name(), "I/O error");
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

TEST(cLogZipWriter, PacksEachFileUnderItsName)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "first\n");
  root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001", std::string(200000, 'z'));
  {
    // The block destroys the writer before the archive is read, which also shows that the
    // destructor leaves a finished archive in place.
    cLogZipWriter zip(kArchive);
    zip.addFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "LOG00001.TXT");
    zip.addFile("/Internal Card/RUNTIME/LOGS/LOG00001", "LOG00001");
    zip.finish();
  }
  const std::string host = shell_quoted(root.hostPath(kArchive));
  int status = -1;
  const std::string tested = unzip_tool("-t " + host, &status);
  EXPECT_EQ(status, 0) << tested;
  EXPECT_EQ(unzip_tool("-Z1 " + host, &status), "LOG00001.TXT\nLOG00001\n");
  EXPECT_EQ(unzip_tool("-p " + host + " LOG00001", &status), std::string(200000, 'z'));
}

TEST(cLogZipWriter, NeverReplacesAnArchive)
{
  cTempDeviceRoot root;
  // Differs from kArchive only in case and must still count as the same device file.
  root.writeFile("/Internal Card/RUNTIME/LOGS/log00001.ZIP", "older");
  EXPECT_EQ(failureOf([] { cLogZipWriter zip(kArchive); }), "Bad output stream");
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/LOGS/log00001.ZIP"), "older");
}

TEST(cLogZipWriter, UnfinishedArchiveIsRemoved)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "first\n");
  const std::string missing = "/Internal Card/RUNTIME/LOGS/LOG00002.TXT";
  // The first case throws in the second addFile, when one entry is already packed; the second
  // throws nothing and just skips finish.
  const struct {
    const char* what;
    bool addMissing;
    std::optional<std::string> failure;
  } cases[] = {
      {"a file that cannot be read", true, "Cannot open " + missing},
      {"a writer dropped before finish", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] {
                cLogZipWriter zip(kArchive);
                zip.addFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "LOG00001.TXT");
                if (c.addMissing) zip.addFile(missing, "LOG00002.TXT");
              }),
              c.failure)
        << c.what;
    EXPECT_FALSE(root.exists(kArchive)) << c.what;
  }
}
