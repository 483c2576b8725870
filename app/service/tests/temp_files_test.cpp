// Removal of temporary files: the cache question, books2.db compacted, and the free space said
// anew even when its level has not changed since the last report.
#include "app/service/tests/service_fixture.h"

#include "app/win32any/plain_files.h"
#include "storage/upkeep/storage_upkeep.h"

using namespace service_test;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

class ServiceTempFiles : public cServiceTest {
protected:
  ~ServiceTempFiles() override { internal_card_free_bytes_override(std::nullopt); }

  int freePages() { return cCompexDbWrapper::getInstance()->queryInt("PRAGMA freelist_count", "test"); }
};

}  // namespace

TEST_F(ServiceTempFiles, CompactsTheDatabaseAndSaysTheFreeSpaceAgain)
{
  cCompexDbWrapper* db = cCompexDbWrapper::getInstance();
  ASSERT_TRUE(db->execute("CREATE TABLE scratch (data BLOB)", "test"));
  ASSERT_TRUE(db->execute("INSERT INTO scratch VALUES (zeroblob(1000000))", "test"));
  ASSERT_TRUE(db->execute("DROP TABLE scratch", "test"));
  ASSERT_GT(freePages(), 0);
  const struct {
    const char* name;
    uint64_t freeBytes;
    Ids level;
  } cases[] = {
      {"first warning", 700 * kMiB, {"LOW_SPACE", "SPACE_WARN1"}},
      {"second warning", 300 * kMiB, {"LOW_SPACE", "SPACE_WARN2"}},
      {"enough", 4096 * kMiB, {}},
  };
  for (const auto& c : cases) {
    internal_card_free_bytes_override(c.freeBytes);
    // Reported before: a plain check would stay silent.
    get_freespace_state(0, 0);

    auto result = run([] { return int(RemoveTempFilesAction(0, nullptr)); });
    ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.name;
    EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "TMPFILES_REMOVING", "silence", "CONFIRM_PLEASE"})) << c.name;
    key(KBD_BIT_STOP);
    EXPECT_EQ(finished(result), 1) << c.name;
    EXPECT_EQ(spoken(), joined({"CANCELLED_1", "DONE"}, c.level)) << c.name;
    EXPECT_EQ(freePages(), 0) << c.name << ": VACUUM ran";
  }
}
