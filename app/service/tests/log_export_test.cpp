// The log export: the numbered folder on the external card, what is copied and said, the
// offered deletion of the logs, the cases that end early, and the module list it logs.
#include "app/service/tests/service_fixture.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "testsupport/cLogCapture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

using namespace service_test;

namespace {

const Ids kExportQuestion{"WILLBE", "silence", "LOG_EXPORT", "silence", "CONFIRM_PLEASE"};
const Ids kDeleteQuestion{"WILLBE", "silence", "LOG_DELETE", "silence", "CONFIRM_PLEASE"};

class ServiceLogExport : public cServiceTest {
protected:
  ServiceLogExport()
  {
    m_root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "first run\n");
    m_root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00002.ZIP", "zipped");
    m_root.writeFile("/Internal Card/RUNTIME/LOGS/profiling.txt", "profile");
    m_root.writeFile("/Internal Card/RUNTIME/LOGS/crash/CRASH1.TXT", "crash");
    // The program's own log runs in the logs folder, as on the device.
    sdlog_set_level(eLevelMessage);
    MyLoggerBase::instance().startFile();
  }
  ~ServiceLogExport() override { MyLoggerBase::instance().close(); }

  // How many files a tree listing holds.
  static int files(const std::set<std::string>& names)
  {
    return int(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.back() != '/'; }));
  }

  // Runs an export that is confirmed and copies, answering the deletion with `deleteAnswer`;
  // returns what was said after the export question.
  Ids exportLogs(uint16_t deleteAnswer)
  {
    auto result = run([] { return int(LogExportAction(0, nullptr)); });
    EXPECT_TRUE(heard("CONFIRM_PLEASE"));
    EXPECT_EQ(spoken(), kExportQuestion);
    key(KBD_BIT_PLAY);
    EXPECT_TRUE(heard("LOG_DELETE"));
    EXPECT_TRUE(heard("CONFIRM_PLEASE"));
    key(deleteAnswer);
    EXPECT_EQ(finished(result), 1);
    return spoken();
  }
};

}  // namespace

TEST_F(ServiceLogExport, EachExportCopiesTheLogsIntoTheNextNumberedFolder)
{
  const std::set<std::string> logs = tree("/Internal Card/RUNTIME/LOGS");
  ASSERT_EQ(logs.count("LOG00003.TXT"), 1u) << "the running log is numbered above the others";
  const Ids copied = joined(joined({"signal 1", "signal 1", "RECORDS_TREATED"}, countIds(files(logs))), {"DONE"});

  EXPECT_EQ(exportLogs(KBD_BIT_STOP), joined(joined(copied, kDeleteQuestion), {"CANCELLED_1"}));
  EXPECT_EQ(tree("/External Card/LOG1"), logs);
  EXPECT_EQ(m_root.readFile("/External Card/LOG1/LOG00001.TXT"), "first run\n");
  EXPECT_NE(m_root.readFile("/External Card/LOG1/LOG00003.TXT").find("Log files will be copied into folder /External Card/LOG1"),
            std::string::npos)
      << "the running log is written out before the copy";

  EXPECT_EQ(exportLogs(KBD_BIT_STOP), joined(joined(copied, kDeleteQuestion), {"CANCELLED_1"}));
  EXPECT_EQ(tree("/External Card/LOG2"), logs);
  EXPECT_EQ(tree("/Internal Card/RUNTIME/LOGS"), logs) << "declined: the logs stay";

  // A folder someone left with a higher number: the next export goes above it.
  m_root.makeDir("/External Card/LOG7");
  exportLogs(KBD_BIT_STOP);
  EXPECT_EQ(tree("/External Card/LOG8"), logs);
  EXPECT_FALSE(m_root.exists("/External Card/LOG3"));
}

TEST_F(ServiceLogExport, ConfirmedDeletionEmptiesTheLogsFolder)
{
  const std::set<std::string> logs = tree("/Internal Card/RUNTIME/LOGS");
  const Ids said = exportLogs(KBD_BIT_PLAY);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "DONE");
  EXPECT_EQ(tree("/External Card/LOG1"), logs);
  EXPECT_EQ(tree("/Internal Card/RUNTIME/LOGS"), std::set<std::string>{"LOG00003.TXT"})
      << "only the reopened log, under its number";
}

TEST_F(ServiceLogExport, EndsEarlyWithoutLogsCardOrConsent)
{
  const struct {
    const char* name;
    const char* removed;
    uint16_t answer;  // 0: not asked
    Ids said;
  } cases[] = {
      {"no logs folder", "/Internal Card/RUNTIME/LOGS", 0, {"NO_LOG_FILES"}},
      {"no external card", "/External Card", KBD_BIT_PLAY, joined(kExportQuestion, {"NO_EXTERNAL_CARD"})},
      {"declined", nullptr, KBD_BIT_STOP, joined(kExportQuestion, {"CANCELLED_1"})},
  };
  for (const auto& c : cases) {
    if (c.removed) m_root.remove(c.removed);
    auto result = run([] { return int(LogExportAction(0, nullptr)); });
    if (c.answer != 0) {
      ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.name;
      key(c.answer);
    }
    EXPECT_EQ(finished(result), 1) << c.name;
    EXPECT_EQ(spoken(), c.said) << c.name;
    EXPECT_FALSE(m_root.exists("/External Card/LOG1")) << c.name;
    m_root.makeDir("/External Card");
    m_root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "first run\n");
  }
}

namespace {

// The parts of a module line "0x<base>-0x<end> <name>", each address of at least eight digits;
// false for any other line.
bool parseModuleLine(const std::string& line, unsigned long long& base, unsigned long long& end, std::string& name)
{
  int baseFrom = 0, baseTo = 0, endFrom = 0, endTo = 0, nameFrom = 0;
  if (std::sscanf(line.c_str(), "0x%n%llx%n-0x%n%llx%n %n", &baseFrom, &base, &baseTo, &endFrom, &end, &endTo,
                  &nameFrom) != 2 ||
      nameFrom == 0)
    return false;
  if (baseTo - baseFrom < 8 || endTo - endFrom < 8) return false;
  name = line.substr(size_t(nameFrom));
  return !name.empty();
}

}  // namespace

TEST_F(ServiceLogExport, ModuleDumpListsTheLoadedFilesByBaseAddress)
{
  cLogCapture log;
  logModuleDump();
  const std::vector<cLogCapture::Line> lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "========================");
  EXPECT_EQ(lines[1].text, "Dump modules:");
  unsigned long long previousBase = 0;
  bool self = false;
  for (size_t i = 2; i < lines.size(); ++i) {
    unsigned long long base = 0, end = 0;
    std::string name;
    ASSERT_TRUE(parseModuleLine(lines[i].text, base, end, name)) << lines[i].text;
    EXPECT_EQ(lines[i].level, eLevelMessage);
    EXPECT_LT(base, end) << lines[i].text;
    EXPECT_GE(base, previousBase) << "sorted by base";
    previousBase = base;
    self = self || name == program_invocation_short_name;
  }
  EXPECT_TRUE(self) << "the program itself is listed";
}
