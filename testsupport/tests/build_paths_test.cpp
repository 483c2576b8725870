/*
 * Checks how the build paths file is found and how its lines are read. The fixture makes a fresh
 * folder tree for each lookup case, and the case places files in it to see which one is picked.
 * The parsing case reads from a string stream, while the last case reads the real file of the
 * running build and so depends on how that build was configured.
 */
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// A scratch tree: <top>/build/bench/x/program, with the paths file wherever a case puts it.
class BuildPathsLookup : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array and m_top can
    // take its value only after the call.
    char pattern[] = "/tmp/build_paths_testXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_top = pattern;
    std::filesystem::create_directories(m_top / "build" / "bench" / "x");
    std::filesystem::create_directories(m_top / "elsewhere");
  }
  void TearDown() override { std::filesystem::remove_all(m_top); }

  void writePathsFile(const std::filesystem::path& dir) const
  {
    std::ofstream(dir / build_paths::kBuildPathsFileName) << "NAME=value\n";
  }
  // Names a file that is not created; the lookup is given the path for the sake of the folders
  // above it.
  std::filesystem::path program() const { return m_top / "build" / "bench" / "x" / "program"; }

  std::filesystem::path m_top;
};

}  // namespace

TEST_F(BuildPathsLookup, TheEnvironmentsFolderComesFirstThenTheFoldersAboveTheProgram)
{
  writePathsFile(m_top / "build");
  // Both files exist at once, so the first check proves which one is preferred and not merely that
  // one is found.
  writePathsFile(m_top / "elsewhere");
  const std::string elsewhere = (m_top / "elsewhere").string();
  const std::string nowhere = (m_top / "missing").string();

  EXPECT_EQ(build_paths::findBuildPathsFile(elsewhere.c_str(), program()),
            m_top / "elsewhere" / build_paths::kBuildPathsFileName);
  // A variable naming a folder without the file, an empty one or none: the program's folders.
  for (const char* environment : {nowhere.c_str(), "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(build_paths::findBuildPathsFile(environment, program()),
              m_top / "build" / build_paths::kBuildPathsFileName)
        << (environment ? environment : "(unset)");
  }
  // The nearest folder above the program wins.
  writePathsFile(m_top / "build" / "bench");
  EXPECT_EQ(build_paths::findBuildPathsFile(nullptr, program()),
            m_top / "build" / "bench" / build_paths::kBuildPathsFileName);
}

TEST_F(BuildPathsLookup, NoFileAnywhereGivesAnEmptyPath)
{
  EXPECT_TRUE(build_paths::findBuildPathsFile(nullptr, program()).empty());
  EXPECT_TRUE(build_paths::findBuildPathsFile(nullptr, std::filesystem::path()).empty());
}

TEST(BuildPathsFile, LinesAreNameEqualsTheRestOfTheLine)
{
  // Only the first '=' splits a line, so EQUALS keeps "/a=b", and the carriage return before the
  // line feed is dropped. Lines with no separator or no name are skipped, an empty value is kept,
  // and a repeated name takes its last value. The final line counts although no line feed ends it.
  std::istringstream in(
      "IMAGE=/b/image/Internal Card/bin/msg2025.db\n"
      "EQUALS=/a=b\r\n"
      "no separator here\n"
      "=/nameless\n"
      "EMPTY=\n"
      "TWICE=/first\n"
      "TWICE=/second");
  const std::map<std::string, std::string> paths = build_paths::readBuildPaths(in);
  const std::map<std::string, std::string> expected = {
      {"IMAGE", "/b/image/Internal Card/bin/msg2025.db"},
      {"EQUALS", "/a=b"},
      {"EMPTY", ""},
      {"TWICE", "/second"},
  };
  EXPECT_EQ(paths, expected);
}

// This build's own file, as every test and benchmark finds it.
TEST(BuildPathsFile, ThisBuildNamesItsSourceTreeAndItsPrograms)
{
  const std::filesystem::path source = build_paths::buildPath("VOCAMOR_SOURCE_DIR");
  EXPECT_TRUE(std::filesystem::is_regular_file(source / "testsupport" / "build_paths.h")) << source;
  const std::filesystem::path build = build_paths::buildPath("VOCAMOR_BINARY_DIR");
  EXPECT_TRUE(std::filesystem::is_regular_file(build / build_paths::kBuildPathsFileName)) << build;
  // A program's path is written out whole, in the build folder, not as the expression naming it.
  const std::string probe = build_paths::buildPath("REGISTRY_PROBE");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(probe.rfind(build.string() + "/", 0), 0u) << probe;
  EXPECT_EQ(std::filesystem::path(probe).filename(), "platform_registry_probe") << probe;
  // An unknown name throws instead of giving an empty path.
  EXPECT_THROW(build_paths::buildPath("NO_SUCH_BUILD_PATH"), std::runtime_error);
}
