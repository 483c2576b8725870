// Paths of this build that tests and benchmarks need (a program or library they start or load,
// a file of the source tree), read at run time from <build>/vocamor_build_paths.txt, which the
// configure step writes (cmake/VocamorBuildPaths.cmake). Compiled-in paths would make every
// clone's objects differ and defeat the compiler cache between clones.
//
// The file is looked for in $VOCAMOR_TEST_BINARY_DIR (set by ctest), then in the running
// program's folder and each folder above it, so a program started by hand from the build
// folder finds it too. Header-only, so that benchmarks that do not link testsupport can use it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

namespace build_paths {

inline constexpr char kBuildPathsFileName[] = "vocamor_build_paths.txt";

// The file found from `environmentDir` (may be null) or from `programFile` upwards; empty when
// there is none.
inline std::filesystem::path findBuildPathsFile(const char* environmentDir,
                                                const std::filesystem::path& programFile)
{
  std::error_code error;
  if (environmentDir != nullptr && *environmentDir != '\0') {
    const std::filesystem::path candidate = std::filesystem::path(environmentDir) / kBuildPathsFileName;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  for (std::filesystem::path dir = programFile.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const std::filesystem::path candidate = dir / kBuildPathsFileName;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    if (dir == dir.root_path()) break;
  }
  return {};
}

// NAME=path lines; the path is the rest of the line (it may hold spaces). A later line of the
// same name wins; lines without '=' are skipped.
inline std::map<std::string, std::string> readBuildPaths(std::istream& in)
{
  std::map<std::string, std::string> paths;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string::size_type equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    paths[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return paths;
}

// The paths of this build, read once.
inline const std::map<std::string, std::string>& buildPaths()
{
  static const std::map<std::string, std::string> paths = [] {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path file = findBuildPathsFile(std::getenv("VOCAMOR_TEST_BINARY_DIR"), self);
    std::ifstream in(file);
    if (file.empty() || !in) return std::map<std::string, std::string>();
    return readBuildPaths(in);
  }();
  return paths;
}

// The path named `name`; throws when the build names none (no build paths file found, or a name
// no CMakeLists.txt gave).
inline const std::string& buildPath(const std::string& name)
{
  const std::map<std::string, std::string>& paths = buildPaths();
  const auto found = paths.find(name);
  if (found == paths.end()) {
    throw std::runtime_error("no build path " + name + " in " + kBuildPathsFileName +
                             " (in $VOCAMOR_TEST_BINARY_DIR or a folder above the program)");
  }
  return found->second;
}

}  // namespace build_paths
