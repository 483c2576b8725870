// Internet radio stations for tests: endless MP3 or ADTS streams of a tone, made by ffmpeg
// when the station is added, served without a length on a plain fake web server and sent no
// faster than the program plays them. A station can drop the connections that stream it and
// refuse new ones, as a station whose server restarts. Besides, as real stations answer: an
// old streaming server's "ICY 200 OK" with icy- headers (on a raw listener of its own), and a
// station address that is its playlist (".pls" or ".m3u") naming the streams.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class cFakeStationServer {
public:
  enum eFormat { eMp3, eAdts };
  // A station address that answers with its playlist: PLS ("audio/x-scpls"), extended M3U
  // ("audio/x-mpegurl"), or the plain list of addresses that older sites serve as text.
  enum ePlaylist { ePls, eM3u, eM3uPlain };

  // `timeScale`: the scale asked of the program's clock (clock_set_time_scale); the streams are
  // sent as much faster than their bit rate as the clock then runs, with some lead.
  explicit cFakeStationServer(unsigned timeScale = 1);
  ~cFakeStationServer();
  cFakeStationServer(const cFakeStationServer&) = delete;
  cFakeStationServer& operator=(const cFakeStationServer&) = delete;

  // Adds a station at `path` ("/live.mp3"): a tone of `toneHz` in `channels` (1 or 2) at
  // 44100 Hz and 128 kbit/s. False (with the reason in the test's output) when ffmpeg failed.
  bool addStation(const std::string& path, eFormat format, int channels, int toneHz = 440);

  // How a raw station answers: as a SHOUTcast 1 server ("ICY 200 OK" and icy- headers), or
  // with the stream alone, no status line or headers at all (HTTP/0.9).
  enum eRawAnswer { eIcyAnswer, eBareAnswer };

  // The same station answered as `answer` says, on a listener of its own (a web server library
  // cannot send such answers).
  bool addIcyStation(const std::string& path, eFormat format, int channels, int toneHz = 440,
                     eRawAnswer answer = eIcyAnswer);

  // Serves at `path` a playlist of `kind` naming `streams` (URLs) in order, with titles.
  void addPlaylist(const std::string& path, ePlaylist kind, const std::vector<std::string>& streams);

  // The station's (or playlist's) URL on this server.
  std::string url(const std::string& path) const;

  // Ends every connection now streaming `path`: the listener sees the stream end (web stations).
  void dropConnections(const std::string& path);
  // While on, requests for `path` are answered 503 at once (web stations).
  void refuse(const std::string& path, bool on);

  // GET requests seen for `path` (web and ICY), and the User-Agent of the last one ("" when none).
  size_t requests(const std::string& path) const;
  std::string lastUserAgent(const std::string& path) const;

  // The web server underneath, for what the calls above do not cover.
  cFakeHttpServer& http();

private:
  struct sState;
  std::unique_ptr<sState> m_state;
};
