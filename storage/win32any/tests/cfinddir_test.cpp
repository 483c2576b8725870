/*
 * Exercises cFindDir, which steps through one folder with findFirst() and findNext() and filters
 * the entries by kind. A positive result means that an entry is ready in getName(), getEntry() and
 * isFolder(); 0 means there is none. The tests cover the filters, empty and missing folders,
 * spoken reports, and the reuse of one finder with and without close().
 */
#include "storage/win32any/cfinddir.h"

#include "app/win32any/io_errors.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Folders get a trailing slash in the result, so a wrong isFolder() answer fails the same
// comparison as a wrong name.
std::vector<std::string> namesOf(cFindDir& finder, const std::string& folder, int filter)
{
  std::vector<std::string> names;
  for (int r = finder.findFirst(folder, filter, eIoReportAll); r > 0; r = finder.findNext()) {
    names.push_back(finder.getName() + (finder.isFolder() ? "/" : ""));
  }
  return names;
}

// The fixture folder lists a sub-folder first ("A dir" sorts before the files).
class FindDirFixture : public testing::Test {
protected:
  FindDirFixture()
  {
    m_root.makeDir("/Internal Card/F/A dir");
    m_root.writeFile("/Internal Card/F/b.mp3", "bb");
    m_root.makeDir("/Internal Card/F/c dir");
    m_root.writeFile("/Internal Card/F/d.txt", "d");
    m_root.makeDir("/Internal Card/Empty");
  }

  cTempDeviceRoot m_root;
  cSoundHookRecorder m_reporter;
};

TEST_F(FindDirFixture, FiltersAcceptFoldersFilesOrBoth)
{
  cFindDir finder;
  struct FilterCase {
    int filter;
    std::vector<std::string> names;
  };
  const FilterCase cases[] = {
      {cFindDir::eFoldersOnly, {"A dir/", "c dir/"}},
      {cFindDir::eFilesOnly, {"b.mp3", "d.txt"}},
      {cFindDir::eFilesAndFolders, {"A dir/", "b.mp3", "c dir/", "d.txt"}},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(namesOf(finder, "/Internal Card/F", c.filter), c.names) << c.filter;
    // Running to the end must also clear the current entry, and the next case reuses the same
    // finder.
    EXPECT_EQ(finder.getName(), "");
  }
}

TEST_F(FindDirFixture, FirstFileComesAfterALeadingFolder)
{
  cFindDir finder;
  // The first entry in listing order is "A dir", so findFirst() itself has to step past it to
  // reach a file.
  ASSERT_EQ(finder.findFirst("/Internal Card/F/", cFindDir::eFilesOnly, eIoReportAll), 1);
  EXPECT_EQ(finder.getName(), "b.mp3");
  EXPECT_EQ(finder.getEntry().size, 2u);
  EXPECT_FALSE(finder.isFolder());
}

TEST_F(FindDirFixture, EmptyOrMissingFolderGivesNothing)
{
  cFindDir finder;
  struct EmptyCase {
    const char* folder;
    int filter;
    int mode;
    size_t spoken;
  };
  const EmptyCase cases[] = {
      {"/Internal Card/Empty", cFindDir::eFilesAndFolders, eIoReportAll, 0},
      {"/Internal Card/Missing", cFindDir::eFilesAndFolders, eIoReportQuietMissing, 0},
      {"/Internal Card/Missing", cFindDir::eFilesAndFolders, eIoReportAll, 1},
      {"/Internal Card/F/A dir", cFindDir::eFilesOnly, eIoReportAll, 0},
  };
  for (const EmptyCase& c : cases) {
    // Cleared for each case, so the count of events belongs to this case alone; only the missing
    // folder with full reporting yields one.
    m_reporter.clear();
    EXPECT_EQ(finder.findFirst(c.folder, c.filter, c.mode), 0) << c.folder;
    EXPECT_EQ(finder.getName(), "") << c.folder;
    EXPECT_EQ(finder.findNext(), 0) << c.folder;
    EXPECT_EQ(m_reporter.events().size(), c.spoken) << c.folder;
  }
}

TEST_F(FindDirFixture, ReopeningClosesTheOpenListing)
{
  cFindDir finder;
  ASSERT_EQ(finder.findFirst("/Internal Card/F", cFindDir::eFilesAndFolders, eIoReportAll), 1);
  // Opened again while the first listing still stands on "A dir"; the new filter must take effect
  // from the start, giving b.mp3.
  ASSERT_EQ(finder.findFirst("/Internal Card/F", cFindDir::eFilesOnly, eIoReportAll), 1);
  EXPECT_EQ(finder.getName(), "b.mp3");
  finder.close();
  EXPECT_EQ(finder.getName(), "");
  EXPECT_EQ(finder.findNext(), 0);
}

}  // namespace
