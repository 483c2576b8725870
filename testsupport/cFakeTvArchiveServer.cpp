/*
 * Answers list and guide requests from JSON texts that the test stores beforehand and may replace
 * between requests, noting the User-Agent of each. The two handlers and the test's calls meet in
 * one shared state, guarded by its mutex. Archived programmes take another path: their playlist
 * and segment bytes go straight to the borrowed web server, which serves them without that state.
 * A test makes segments in a folder first, passes their file paths to archive(), and can then fail
 * single ones by name.
 */
#include "testsupport/cFakeTvArchiveServer.h"

#include "testsupport/fake_web_text.h"
#include "testsupport/run_program.h"

#include <map>
#include <mutex>
#include <sstream>

namespace {

using Answer = cFakeHttpServer::Answer;
using Request = cFakeHttpServer::Request;

}  // namespace

// Held through a shared_ptr so that the handlers, which stay registered on the borrowed server,
// can refer to it weakly. The server itself is only referenced and must outlive its use here.
struct cFakeTvArchiveServer::sState {
  explicit sState(cFakeHttpServer& s) : server(s) {}
  cFakeHttpServer& server;
  mutable std::mutex lock;
  std::string channels;
  // Finished JSON texts, keyed by the number that a guide request carries after "id=".
  std::map<int, std::string> guides;
  std::vector<std::string> agents;
};

cFakeTvArchiveServer::cFakeTvArchiveServer(cFakeHttpServer& server) : m_state(std::make_shared<sState>(server))
{
  // A strong pointer in the handlers would keep the state alive as long as the server keeps them.
  // With a weak one, a request that comes after this object is gone gets a default Answer.
  std::weak_ptr<sState> weak = m_state;
  server.handle("/api/lite/playlist", [weak](const Request& request) {
    Answer answer;
    // Holds the state for the length of this request, even if the owner is destroyed meanwhile.
    const auto state = weak.lock();
    if (!state) return answer;
    std::lock_guard guard(state->lock);
    state->agents.push_back(request.header("User-Agent"));
    // Empty text means that channels() was not called yet: an empty list is stored as
    // {"channels":[]} and answers 200.
    answer.status = state->channels.empty() ? 404 : 200;
    answer.body = state->channels;
    answer.contentType = "application/json";
    return answer;
  });
  server.handle("/api/v1/epg", [weak](const Request& request) {
    Answer answer;
    const auto state = weak.lock();
    if (!state) return answer;
    std::lock_guard guard(state->lock);
    state->agents.push_back(request.header("User-Agent"));
    // The query must begin with "id=". atoi stops at the first non-digit, so "id=12&x=1" gives 12,
    // while "x=1&id=12" gives -1, which finds nothing unless a guide was stored under -1.
    const int id = request.query.rfind("id=", 0) == 0 ? std::atoi(request.query.c_str() + 3) : -1;
    const auto found = state->guides.find(id);
    answer.status = found == state->guides.end() ? 404 : 200;
    answer.body = found == state->guides.end() ? std::string("no guide") : found->second;
    answer.contentType = "application/json";
    return answer;
  });
}

cFakeTvArchiveServer::~cFakeTvArchiveServer() = default;

std::string cFakeTvArchiveServer::base() const
{
  return m_state->server.url("");
}

std::string cFakeTvArchiveServer::channelsJson(const std::vector<Channel>& channels)
{
  std::ostringstream out;
  out << "{\"channels\":[";
  for (size_t i = 0; i < channels.size(); ++i) {
    const Channel& c = channels[i];
    out << (i ? "," : "") << "{\"id\":" << c.id << ",\"name_ru\":" << fakeJsonString(c.name)
        << ",\"hasEpg\":" << (c.hasEpg ? "true" : "false");
    if (c.hasEpg) out << ",\"epg_id\":" << c.epgId;
    out << "}";
  }
  out << "]}";
  return out.str();
}

std::string cFakeTvArchiveServer::epgJson(const std::vector<Day>& days)
{
  std::ostringstream out;
  out << "[";
  for (size_t d = 0; d < days.size(); ++d) {
    out << (d ? "," : "") << "{\"title\":" << fakeJsonString(days[d].title) << ",\"data\":[";
    for (size_t p = 0; p < days[d].programmes.size(); ++p) {
      const Programme& item = days[d].programmes[p];
      out << (p ? "," : "") << "{\"title\":" << fakeJsonString(item.title) << ",\"time\":" << fakeJsonString(item.time)
          << ",\"desc\":" << fakeJsonString(item.desc);
      if (!item.url.empty()) out << ",\"url\":" << fakeJsonString(item.url);
      out << ",\"begin\":" << item.begin << ",\"end\":" << item.end
          << ",\"current\":" << (item.current ? "true" : "false") << "}";
    }
    out << "]}";
  }
  out << "]";
  return out.str();
}

void cFakeTvArchiveServer::channels(const std::vector<Channel>& channels)
{
  std::lock_guard guard(m_state->lock);
  m_state->channels = channelsJson(channels);
}

void cFakeTvArchiveServer::epg(int channelId, const std::vector<Day>& days)
{
  std::lock_guard guard(m_state->lock);
  // A second call for the same channel replaces its guide; other channels keep theirs.
  m_state->guides[channelId] = epgJson(days);
}

std::vector<std::string> cFakeTvArchiveServer::agentsSeen() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->agents;
}

bool cFakeTvArchiveServer::makeSegments(const std::string& folder, int count, int secondsEach)
{
  // Both generated inputs are endless unless given a duration, so each gets the whole length: 3
  // segments of 2 seconds need 6.
  const std::string total = std::to_string(count * secondsEach);
  // Segments can be cut only at key frames. "-g 10" at 10 frames a second puts one at least every
  // second, so cuts can fall on whole multiples of `secondsEach`.
  return runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=523:sample_rate=48000:duration=" + total, "-f", "lavfi", "-i",
                     "testsrc=size=64x48:rate=10:duration=" + total, "-c:a", "aac", "-b:a", "64k", "-c:v",
                     "mpeg2video", "-g", "10", "-f", "hls", "-hls_time", std::to_string(secondsEach),
                     "-hls_list_size", "0", "-hls_segment_filename", folder + "/seg%d.ts", folder + "/list.m3u8"});
}

std::string cFakeTvArchiveServer::archive(const std::string& archivePath, int begin, int duration,
                                          const std::vector<std::string>& segments, int comments,
                                          int segmentSeconds)
{
  std::string playlist;
  // The "#EXTM3U" header counts as the first comment line: 3 gives the header, then comments 1 and
  // 2, and 0 gives no header at all. A full HLS playlist therefore needs at least 1.
  for (int i = 0; i < comments; ++i) playlist += i == 0 ? "#EXTM3U\n" : "#EXT-X-COMMENT:" + std::to_string(i) + "\n";
  if (segmentSeconds > 0) playlist += "#EXT-X-TARGETDURATION:" + std::to_string(segmentSeconds) + "\n";
  for (const std::string& segment : segments) {
    // With no slash, rfind gives npos and adding 1 wraps to 0, so a bare file name is kept whole.
    const std::string name = segment.substr(segment.rfind('/') + 1);
    if (segmentSeconds > 0) playlist += "#EXTINF:" + std::to_string(segmentSeconds) + ".0,\n";
    playlist += name + "\n";
    // `archivePath` is joined as it stands and so must end in a slash. The playlist lies in the
    // same "tracks-a1/" folder, which lets its bare names resolve to these addresses.
    m_state->server.serve(archivePath + "tracks-a1/" + name, fakeFileBytes(segment), "video/mp2t");
  }
  if (segmentSeconds > 0) playlist += "#EXT-X-ENDLIST\n";
  m_state->server.serve(archivePath + "tracks-a1/index-" + std::to_string(begin) + "-" + std::to_string(duration) +
                            ".m3u8",
                        playlist, "application/vnd.apple.mpegurl");
  return m_state->server.url(archivePath);
}

void cFakeTvArchiveServer::failSegment(const std::string& archivePath, const std::string& name, int status)
{
  // `name` is the bare file name from the playlist, such as "seg0.ts", and `archivePath` the same
  // text that archive() was given.
  m_state->server.fail(archivePath + "tracks-a1/" + name, status);
}
