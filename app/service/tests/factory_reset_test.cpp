// The factory reset and the runtime-folder wipe: what stays of the runtime folder, what is said
// about items that could not be deleted, the marker that could not be written, the question of
// the menu action, and the power-off that ends the reset.
#include "app/service/tests/service_fixture.h"

#include "platform/system/system.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace service_test;

namespace {

std::string undeletableName(int i) { return "pinned" + std::to_string(100 + i) + ".dat"; }

// Sets or clears the file system's immutable flag, which keeps even root from deleting a file;
// false where the file system has no such flag or the user may not set it.
bool setImmutable(const std::string& hostPath, bool on)
{
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Items in the runtime folder that the wipe cannot delete, for as long as it lives.
class cPinnedItems {
public:
  cPinnedItems(const cTempDeviceRoot& root, int count) : m_root(root)
  {
    for (int i = 0; i < count; ++i) {
      const std::string path = "/Internal Card/RUNTIME/" + undeletableName(i);
      m_root.writeFile(path, "x");
      if (!setImmutable(m_root.hostPath(path), true)) {
        m_ok = false;
        return;
      }
      m_paths.push_back(path);
    }
  }
  ~cPinnedItems()
  {
    for (const std::string& path : m_paths) setImmutable(m_root.hostPath(path), false);
  }
  cPinnedItems(const cPinnedItems&) = delete;
  cPinnedItems& operator=(const cPinnedItems&) = delete;

  bool ok() const { return m_ok; }

private:
  const cTempDeviceRoot& m_root;
  std::vector<std::string> m_paths;
  bool m_ok = true;
};

// A runtime folder as a device leaves it: logs, caches and temporary files in sub-folders, the
// settings database (open) with a damaged copy moved aside.
void layRuntimeFolder(const cTempDeviceRoot& root)
{
  root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  root.writeFile("/Internal Card/RUNTIME/books2.db.bad", "damaged");
  root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "line\n");
  root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00002.ZIP", "zip");
  root.writeFile("/Internal Card/RUNTIME/CACHE3/0123456789ABCDEF0123456789ABCDEF.cache", "data");
  root.makeDir("/Internal Card/RUNTIME/TMP/empty");
}

// Files and folders below the runtime folder now, and the marker the reset adds.
int itemsToTreat(const std::set<std::string>& before)
{
  return int(before.size()) + (before.count("defreset.bin") ? 0 : 1);
}

class ServiceFactoryReset : public cServiceTest {
protected:
  // Runs the reset; its result and what it said.
  std::pair<int, Ids> reset()
  {
    const int result = DoFactoryReset();
    return {result, spoken()};
  }
};

// Items that stay and the word said after their count's pause: 13 takes the many-form, which
// has no word; 22 the few-form; 21 the one-form.
struct sUndeletableCase {
  int undeletable;
  const char* word;
};

class ServiceFactoryResetUndeletable : public ServiceFactoryReset,
                                       public ::testing::WithParamInterface<sUndeletableCase> {};

}  // namespace

TEST_P(ServiceFactoryResetUndeletable, CountIsSaidWithTheErrorWordOfItsForm)
{
  const int undeletable = GetParam().undeletable;
  layRuntimeFolder(m_root);
  const cPinnedItems pinned(m_root, undeletable);
  if (!pinned.ok()) GTEST_SKIP() << "the file system cannot keep a file from being deleted";
  const int treated = itemsToTreat(tree("/Internal Card/RUNTIME"));

  const auto [result, said] = reset();

  EXPECT_EQ(result, 1);
  Ids phrase = joined({"signal 4", "RECORDS_TREATED"}, countIds(treated));
  phrase.push_back("silence");
  if (GetParam().word != nullptr) phrase.push_back(GetParam().word);
  // The scripted board did not switch off, so the reset ends with the error.
  phrase.push_back("ERROR");
  EXPECT_EQ(said, phrase);
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{"power_off"});

  std::set<std::string> left;
  for (int i = 0; i < undeletable; ++i) left.insert(undeletableName(i));
  EXPECT_EQ(runtimeAtPowerOff(), left) << "only what could not be deleted stays";
}

INSTANTIATE_TEST_SUITE_P(UndeletableItems, ServiceFactoryResetUndeletable,
                         ::testing::Values(sUndeletableCase{13, nullptr}, sUndeletableCase{22, "ERROR_2"},
                                           sUndeletableCase{21, "ERROR"}));

TEST_F(ServiceFactoryReset, CleanResetSaysTheCountAloneAndRemovesTheFolder)
{
  layRuntimeFolder(m_root);
  const int treated = itemsToTreat(tree("/Internal Card/RUNTIME"));

  const auto [result, said] = reset();

  EXPECT_EQ(result, 1);
  EXPECT_EQ(said, joined(joined({"RECORDS_TREATED"}, countIds(treated)), {"ERROR"}));
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{"power_off"});
  EXPECT_FALSE(runtimeAtPowerOff()) << "the runtime folder is gone before the power goes";
  EXPECT_TRUE(m_root.exists("/Internal Card/bin/msg2025.db")) << "nothing outside the runtime folder goes";
}

TEST_F(ServiceFactoryReset, MarkerThatCannotBeWrittenSaysErrorAndChangesNothing)
{
  layRuntimeFolder(m_root);
  // A folder where the marker belongs: the file cannot be created.
  m_root.writeFile("/Internal Card/RUNTIME/defreset.bin/keep", "k");
  const std::set<std::string> before = tree("/Internal Card/RUNTIME");

  const auto [result, said] = reset();

  EXPECT_EQ(result, 1);
  EXPECT_EQ(said, (Ids{"ERROR"}));
  EXPECT_TRUE(cBoardJournal::instance().take().empty()) << "no power-off";
  EXPECT_EQ(tree("/Internal Card/RUNTIME"), before);
  EXPECT_NE(cCompexDbWrapper::getInstance()->queryInt("SELECT count(*) FROM sqlite_master", "test"), 0)
      << "books2.db is still open and whole";
}

TEST_F(ServiceFactoryReset, PowerOffEndsTheResetWithTheRuntimeFolderGone)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        layRuntimeFolder(m_root);
        // The board cuts the power once asked, as the simulator's owner does.
        cBoardJournal::instance().setPowerOff([this] {
          std::fprintf(stderr, "power_off with the runtime folder %s\n",
                       m_root.exists("/Internal Card/RUNTIME") ? "present" : "gone");
          system_power_off();
        });
        DoFactoryReset();
      },
      ::testing::ExitedWithCode(3), "power_off with the runtime folder gone");
}

TEST_F(ServiceFactoryReset, ActionAsksAndRestartsOnlyAfterConfirmation)
{
  layRuntimeFolder(m_root);
  const Ids question{"WILLBE", "FACTORY_RESET", "silence", "SYSTEM_SHTDN", "silence", "CONFIRM_PLEASE"};

  auto declined = run([] { return int(FactoryResetAction(0, nullptr)); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(declined), 1) << "the menu stays";
  EXPECT_EQ(spoken(), joined(question, {"CANCELLED_1"}));
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/defreset.bin"));
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);

  auto confirmed = run([] { return int(FactoryResetAction(0, nullptr)); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(confirmed), 0) << "the menu closes";
  const Ids said = spoken();
  ASSERT_GE(said.size(), question.size() + 2);
  EXPECT_EQ(Ids(said.begin(), said.begin() + question.size()), question);
  EXPECT_EQ(Ids(said.end() - 2, said.end()), (Ids{"ERROR", "DONE"}));
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{"power_off"});
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdRestart);
  EXPECT_FALSE(runtimeAtPowerOff());
}

TEST_F(ServiceFactoryReset, WipeRemovesTheRuntimeFolderAndNothingALinkPointsTo)
{
  const struct {
    const char* name;
    bool undeletable;
    bool missing;
    bool result;
  } cases[] = {
      {"whole tree", false, false, true},
      {"one item stays", true, false, false},
      {"no folder", false, true, true},
  };
  for (const auto& c : cases) {
    layRuntimeFolder(m_root);
    std::optional<cPinnedItems> pinned(std::in_place, m_root, c.undeletable ? 1 : 0);
    if (!pinned->ok()) GTEST_SKIP() << "the file system cannot keep a file from being deleted";
    m_root.writeFile("/Outside/kept.txt", "kept");
    std::filesystem::create_directory_symlink(host("/Outside"), host("/Internal Card/RUNTIME/TMP/link"));
    if (c.missing) m_root.remove("/Internal Card/RUNTIME");

    EXPECT_EQ(WipeRuntimeFolder(), c.result) << c.name;

    const std::set<std::string> left = tree("/Internal Card/RUNTIME");
    if (c.undeletable)
      EXPECT_EQ(left, std::set<std::string>{undeletableName(0)}) << c.name;
    else
      EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME")) << c.name;
    EXPECT_EQ(m_root.readFile("/Outside/kept.txt"), "kept") << c.name;
    pinned.reset();
    m_root.remove("/Internal Card/RUNTIME");
  }
  EXPECT_TRUE(spoken().empty()) << "the wipe speaks nothing";
}
