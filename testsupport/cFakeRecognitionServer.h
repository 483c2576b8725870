// The speech recognition service for tests, on an HTTPS fake web server: every upload to the
// recognition path is checked to be FLAC (its stream header read, its samples decoded by
// ffmpeg) and answered with the chosen JSON lines, or with an error status when the body is
// no FLAC or a failure was chosen.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class cFakeRecognitionServer {
public:
  static constexpr const char* kPath = "/speech-api/full-duplex/v1/up";

  // One upload as the service saw it.
  struct Upload {
    std::string query;
    std::string contentType;
    std::string referer;
    bool flac = false;  // the body began with a FLAC stream header that ffmpeg decoded
    unsigned sampleRate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::vector<int16_t> samples;
  };

  // HTTPS with the PEM certificate and key of a test CA.
  cFakeRecognitionServer(const std::string& certFile, const std::string& keyFile);
  ~cFakeRecognitionServer();
  cFakeRecognitionServer(const cFakeRecognitionServer&) = delete;
  cFakeRecognitionServer& operator=(const cFakeRecognitionServer&) = delete;

  // The base address for the service row ("https://127.0.0.1:port").
  std::string base() const;

  // The body of the next answers: the lines joined by line feeds.
  void answerLines(const std::vector<std::string>& lines);
  // The next answers have this status (with a short text body); 200 returns to the lines.
  void failWith(int status);

  // The usual answer of the service to `transcript` (UTF-8): an empty result line, then the
  // final result with two alternatives of which the transcript is the last with a confidence.
  static std::vector<std::string> finalAnswer(const std::string& transcript);

  std::vector<Upload> uploads() const;

  cFakeHttpServer& server() { return m_server; }

private:
  cFakeHttpServer::Answer answer(const cFakeHttpServer::Request& request);

  mutable std::mutex m_mutex;
  std::string m_body;
  int m_status = 200;
  std::vector<Upload> m_uploads;
  // Last, so it is the first to go: its handlers use the members above until it has stopped.
  cFakeHttpServer m_server;
};
