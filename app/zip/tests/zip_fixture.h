// What the zip reader's tests share: a temporary device root holding the archive at
// "/Internal Card/test.zip", UTC as local time, handles closed at the end, and the host
// views of what was written below "/Internal Card/out/".
#pragma once

#include "app/zip/tests/zip_builder.h"
#include "app/zip/zip_access.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ziptest {

constexpr const char* kArchive = "/Internal Card/test.zip";
constexpr const wchar_t* kArchiveW = L"/Internal Card/test.zip";
constexpr const char* kOut = "/Internal Card/out/";
constexpr const wchar_t* kOutW = L"/Internal Card/out/";

constexpr uint64_t kTicks = 10000000ull;
constexpr uint64_t kEpoch = 116444736000000000ull;

inline uint64_t fileTimeOfUtc(int year, int month, int day, int hour, int minute, int second)
{
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<uint64_t>(timegm(&parts)) * kTicks + kEpoch;
}

inline uint64_t fileTimeOfUnix(int64_t seconds)
{
  return static_cast<uint64_t>(seconds) * kTicks + kEpoch;
}

class cZipTest : public ::testing::Test {
protected:
  cZipTest()
  {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  ~cZipTest() override
  {
    for (ZipHandle* handle : m_handles) ZipHandleClose(handle);
  }

  std::string archiveHost() const { return m_root.hostPath(kArchive); }

  // Writes the archive and opens it; fails the test when either does not work.
  ZipHandle* openArchive(const std::vector<Entry>& entries)
  {
    EXPECT_TRUE(writeZip(archiveHost(), entries));
    ZipHandle* handle = ZipHandleOpen(kArchiveW);
    EXPECT_NE(handle, nullptr) << "result " << zip_last_result();
    if (handle != nullptr) m_handles.push_back(handle);
    return handle;
  }

  // Closes a handle opened by openArchive before the end of the test.
  uint32_t closeArchive(ZipHandle* handle)
  {
    std::erase(m_handles, handle);
    return ZipHandleClose(handle);
  }

  // Every file and folder below the device root, relative to it ("Internal Card/out/a.txt";
  // folders end in "/"), leaving out what the root starts with and the archive.
  std::set<std::string> tree() const
  {
    namespace fs = std::filesystem;
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(m_root.root())) {
      std::string relative = fs::relative(entry.path(), m_root.root()).string();
      if (entry.is_directory() && !entry.is_symlink()) relative += "/";
      if (relative == "Internal Card/" || relative == "Internal Card/RUNTIME/" || relative == "Internal Card/bin/" ||
          relative == "External Card/" || relative == "Internal Card/test.zip") {
        continue;
      }
      found.insert(relative);
    }
    return found;
  }

  cTempDeviceRoot m_root;
  std::vector<ZipHandle*> m_handles;
};

}  // namespace ziptest
