// The box model over the download cache while a throttled server delivers the file: the head
// parse, a fragment far ahead (its reads wait for the pieces), moves bounded by the file's size,
// and a break key that fails the parse instead of waiting on.
#include "streaming/bassfc/isobmff_fc.h"
#include "streaming/bassfc/tests/filecache_fixture.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace filecache_test;

namespace {

// The byte position of the index's last segment.
uint64_t lastSegmentPosition(const isobmff::BoxSIDX& sidx)
{
  uint64_t position = sidx.offset() - 4 + sidx.size() + sidx.firstOffset;
  for (size_t i = 0; i + 1 < sidx.referenceCount(); ++i) position += sidx.referenceWords[i * 3] & 0x7FFFFFFF;
  return position;
}

class cIsobmffFcTest : public cFileCacheTest {
protected:
  // A fragmented M4A of 40 s (about ten pieces), served at `bytesPerSecond`.
  std::string serveM4a(const std::string& path, size_t bytesPerSecond)
  {
    const std::string host = m_root.root() + "/source.m4a";
    EXPECT_TRUE(makeFragmentedM4a(host, 40, 44100, 2));
    const std::vector<uint8_t> bytes = readHostFile(host);
    m_file.assign(bytes.begin(), bytes.end());
    m_server.serve(path, m_file);
    m_server.throttle(path, bytesPerSecond);
    return m_server.url(path);
  }

  std::string m_file;
};

}  // namespace

TEST_F(cIsobmffFcTest, ParsesHeadAndFragmentsWhileTheCacheDownloads)
{
  const std::string url = serveM4a("/audio.m4a", 300000);
  ASSERT_GT(m_file.size(), 6u * FC_PIECE_SIZE);
  FileCache cache(url, 0);
  ASSERT_TRUE(cache.open(url, false, 0, 0, false));
  isobmff_fc::FileCacheSource source(cache);
  EXPECT_EQ(source.length(), m_file.size());

  isobmff_fc::Mp4Root root;
  ASSERT_TRUE(root.parseUntilSidx(source));
  ASSERT_EQ(root.children().size(), 3u);
  auto* sidx = isobmff_fc::findFirstOf<isobmff_fc::BoxSIDX>(&root, "sidx");
  ASSERT_NE(sidx, nullptr);
  EXPECT_EQ(source.tell(), sidx->offset() - 4 + sidx->size());
  EXPECT_EQ(cache.filePos(), source.tell());

  // The last fragment lies in pieces the server has not sent yet when the head is parsed.
  const uint64_t last = lastSegmentPosition(*sidx);
  ASSERT_GT(last, 5u * FC_PIECE_SIZE);
  ASSERT_TRUE(source.seek(last));
  uint32_t size = 0;
  char type[4];
  ASSERT_TRUE(isobmff_fc::readBoxHeader(source, size, type));
  isobmff_fc::BoxSimpleList moof(type, size);
  ASSERT_TRUE(moof.isType("moof"));
  ASSERT_TRUE(moof.parse(source));
  ASSERT_NE(isobmff_fc::findFirst(&moof, "trun"), nullptr);
  ASSERT_TRUE(isobmff_fc::readBoxHeader(source, size, type));
  isobmff_fc::UnknownBox mdat(type, size);
  ASSERT_TRUE(mdat.isType("mdat"));
  ASSERT_TRUE(mdat.parse(source));
  const size_t payloadAt = mdat.offset() + 4;
  EXPECT_EQ(std::string(mdat.payload().begin(), mdat.payload().end()), m_file.substr(payloadAt, size - 8));

  // Moves stop at the end of the file; nothing is read there.
  EXPECT_FALSE(source.seek(m_file.size() + 1));
  EXPECT_TRUE(source.seek(m_file.size()));
  char byte = 0;
  EXPECT_FALSE(source.read(&byte, 1));
}

TEST_F(cIsobmffFcTest, BreakKeyFailsTheParseOfAMissingFragment)
{
  const std::string url = serveM4a("/slow.m4a", 100000);
  FileCache cache(url, 1);
  ASSERT_TRUE(cache.open(url, false, 1, 0, false));
  isobmff_fc::FileCacheSource source(cache);
  isobmff_fc::Mp4Root root;
  ASSERT_TRUE(root.parseUntilSidx(source));
  auto* sidx = isobmff_fc::findFirstOf<isobmff_fc::BoxSIDX>(&root, "sidx");
  ASSERT_NE(sidx, nullptr);

  kbd_replace_pending_key(eScanStop);
  ASSERT_TRUE(source.seek(lastSegmentPosition(*sidx)));
  isobmff_fc::Mp4Root fragments;
  EXPECT_FALSE(fragments.parse(source));
  EXPECT_TRUE(fragments.children().empty());
}
