// What the download cache's tests share: a device root with the cache folder, a fake web
// server, resource bytes that tell every position apart, info files made by hand and bounded
// waits.
#pragma once

#include "app/keyboard/kbd.h"
#include "platform/clock/slow_build.h"
#include "streaming/bassfc/FileCache.h"
#include "streaming/bassfc/filecache_info.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace filecache_test {

// `size` bytes whose every 64 KiB piece differs from the others.
inline std::string resource(size_t size)
{
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 65536 * 7 + 3) & 0xFF);
  return bytes;
}

// Equal byte strings; otherwise where they part, without printing megabytes.
inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& want)
{
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                       << at;
}

// Waits until the condition holds, for at most `bound` (longer in a slow build); returns whether
// it held.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(30))
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class cFileCacheTest : public ::testing::Test {
protected:
  cFileCacheTest()
  {
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/CACHE3");
  }
  ~cFileCacheTest() override { kbd_take_pending_key(); }

  std::string dataPath(const std::string& url) const { return m_root.hostPath(FileCache::dataPathOfUrl(url)); }
  std::string dataFile(const std::string& url) const { return m_root.readFile(FileCache::dataPathOfUrl(url)); }
  std::string infoFile(const std::string& url) const { return m_root.readFile(FileCache::infoPathOfUrl(url)); }

  sFileCacheInfo info(const std::string& url) const
  {
    const std::string bytes = infoFile(url);
    sFileCacheInfo parsed;
    EXPECT_TRUE(fc_parse_info(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parsed));
    return parsed;
  }

  // Writes the cache files of the URL as an earlier run left them: the data file holds the
  // present pieces of `bytes` (zeros elsewhere) and the info file marks them.
  void seed(const std::string& url, const std::string& bytes, const std::vector<uint32_t>& present)
  {
    sFileCacheInfo record;
    record.size = static_cast<uint32_t>(bytes.size());
    std::string data(bytes.size(), '\0');
    for (uint32_t piece : present) {
      record.setPiece(piece);
      const size_t from = size_t(piece) * FC_PIECE_SIZE;
      data.replace(from, std::min<size_t>(FC_PIECE_SIZE, bytes.size() - from),
                   bytes.substr(from, FC_PIECE_SIZE));
    }
    record.complete = present.size() == fc_pieces_of(record.size);
    const auto raw = fc_serialize_info(record);
    m_root.writeFile(FileCache::dataPathOfUrl(url), data);
    m_root.writeFile(FileCache::infoPathOfUrl(url), std::string(raw.begin(), raw.end()));
  }

  // Reads the whole resource through the blocking read from the start.
  static std::string readAll(FileCache& cache)
  {
    std::string out;
    EXPECT_TRUE(cache.setFilePos(0));
    std::vector<char> block(50000);
    for (;;) {
      const int got = cache.readWait(block.data(), static_cast<uint32_t>(block.size()));
      if (got <= 0) {
        EXPECT_EQ(got, 0);
        break;
      }
      out.append(block.data(), static_cast<size_t>(got));
    }
    return out;
  }

  // The Range headers of the GET requests of `path`, in order.
  std::vector<std::string> ranges(const std::string& path) const
  {
    std::vector<std::string> out;
    for (const auto& request : m_server.requests())
      if (request.method == "GET" && request.path == path) out.push_back(request.range);
    return out;
  }

  cTempDeviceRoot m_root;
  cFakeHttpServer m_server;
};

}  // namespace filecache_test
