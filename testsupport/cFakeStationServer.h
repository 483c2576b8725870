// Internet radio stations for tests: endless MP3 or ADTS streams of a tone, made by ffmpeg
// when the station is added, served without a length on a plain fake web server and sent no
// faster than the program plays them. A station can drop the connections that stream it and
// refuse new ones, as a station whose server restarts.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <cstddef>
#include <memory>
#include <string>

class cFakeStationServer {
public:
  enum eFormat { eMp3, eAdts };

  // `timeScale`: the scale asked of the program's clock (clock_set_time_scale); the streams are
  // sent as much faster than their bit rate as the clock then runs, with some lead.
  explicit cFakeStationServer(unsigned timeScale = 1);
  ~cFakeStationServer();
  cFakeStationServer(const cFakeStationServer&) = delete;
  cFakeStationServer& operator=(const cFakeStationServer&) = delete;

  // Adds a station at `path` ("/live.mp3"): a tone of `toneHz` in `channels` (1 or 2) at
  // 44100 Hz and 128 kbit/s. False (with the reason in the test's output) when ffmpeg failed.
  bool addStation(const std::string& path, eFormat format, int channels, int toneHz = 440);

  // The station's URL on this server.
  std::string url(const std::string& path) const;

  // Ends every connection now streaming `path`: the listener sees the stream end.
  void dropConnections(const std::string& path);
  // While on, requests for `path` are answered 503 at once.
  void refuse(const std::string& path, bool on);

  // GET requests seen for `path`, and the User-Agent of the last one ("" when none).
  size_t requests(const std::string& path) const;
  std::string lastUserAgent(const std::string& path) const;

  // The web server underneath, for what the calls above do not cover.
  cFakeHttpServer& http();

private:
  struct sState;
  std::unique_ptr<sState> m_state;
};
