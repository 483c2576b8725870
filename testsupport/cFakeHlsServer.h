// A live HLS station for tests: segments cut by ffmpeg from a tone (transport-stream segments of
// `ffmpeg -f hls -hls_segment_type mpegts`, or ADTS segments cut at frame boundaries), served
// under a sliding media playlist that advances with the scaled clock. Segment names carry the
// segment's number modulo the number of segments made, so a station of more than ten segments
// passes from "seg9" to "seg10"; media sequence numbers keep growing. Besides the live playlist
// it serves, on request, shapes found on real servers: a whole (VOD) playlist of every segment, a
// playlist that is never valid, and a master playlist whose variants are relative addresses.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cFakeHlsServer {
public:
  enum eFormat { eTs, eAdts };

  // `timeScale`: the scale asked of the program's clock (clock_set_time_scale); the playlist
  // slides as much faster as the clock then runs.
  explicit cFakeHlsServer(unsigned timeScale = 1);
  ~cFakeHlsServer();
  cFakeHlsServer(const cFakeHlsServer&) = delete;
  cFakeHlsServer& operator=(const cFakeHlsServer&) = delete;

  // Makes `segments` segments of about one second of a tone (44100 Hz mono AAC) and serves the
  // playlist at "/live.m3u8" with `window` segments, the first of them `firstSequence` now.
  // False (with the reason in the test's output) when ffmpeg failed.
  bool start(eFormat format, int segments = 14, int window = 4, int64_t firstSequence = 0);

  // The playlist's URL.
  std::string playlistUrl() const;

  // Serves every segment made, in order from sequence 0, as one whole playlist ending in
  // "#EXT-X-ENDLIST" at "/vod.m3u8"; its URL.
  std::string serveVod();
  // Serves at "/refused.m3u8" a playlist with comment lines before "#EXTM3U" (a server's banner),
  // which no reader takes and which never changes; its URL.
  std::string serveRefused();
  // Serves at "/master/index.m3u8" a master playlist of two variants named relative to it,
  // "hi/index.m3u8" (128000 bit/s) and "lo/index.m3u8" (64000 bit/s); each is the live playlist
  // with its segments named by absolute paths ("/seg3.aac"). Its URL.
  std::string serveMaster();
  // While held, requests for the live playlist wait unanswered (until released or the server
  // ends).
  void holdPlaylist(bool on);
  // GET requests seen for a path of this server.
  size_t requests(const std::string& path) const;
  // The path ("/seg10.ts") and body of the segment with that sequence number.
  std::string segmentPath(int64_t sequence) const;
  std::string segmentBody(int64_t sequence) const;
  int segmentCount() const;

  // While frozen the playlist stays as it is; thawed it slides on from where it stood.
  void freeze(bool on);
  // The segment with that sequence number is answered with a redirect to another segment.
  void redirectSegment(int64_t sequence);
  // The media sequence of the first playlist answered, -1 before.
  int64_t firstAnsweredSequence() const;
  // GET requests seen for the playlist and for the path of a segment.
  size_t playlistRequests() const;
  size_t segmentRequests(int64_t sequence) const;

  cFakeHttpServer& http();

private:
  struct sState;
  std::unique_ptr<sState> m_state;
};
