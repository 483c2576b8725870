/*
 * Answers each upload in one handler, which checks the body, records what arrived and picks the
 * response under a mutex. The stream header gives rate, channels and bits, while the samples come
 * from decoding a temporary copy of the body. answerLines() and failWith() change what later
 * uploads get, and uploads() hands out a copy of the record, so a test can call them while the
 * server runs.
 */
#include "testsupport/cFakeRecognitionServer.h"

#include "testsupport/media_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The STREAMINFO block that must follow "fLaC": rate 20 bits, channels - 1 3 bits, bits - 1
// 5 bits, starting 10 bytes into the block.
bool readStreamInfo(const std::string& body, cFakeRecognitionServer::Upload& upload)
{
  // 42 bytes are the marker (4), the block header (4) and STREAMINFO (34). The mask drops the
  // last-block flag, leaving block type 0.
  if (body.size() < 42 || body.compare(0, 4, "fLaC") != 0 || (body[4] & 0x7F) != 0) return false;
  const auto byte = [&body](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(body[at])); };
  // The block's data starts at byte 8, so the rate starts at byte 18. For 16000 Hz the bytes 0x03,
  // 0xE8, 0x0_ give 12288 + 3712 + 0 = 16000.
  upload.sampleRate = byte(18) << 12 | byte(19) << 4 | byte(20) >> 4;
  upload.channels = ((byte(20) >> 1) & 7) + 1;
  upload.bits = ((byte(20) & 1) << 4 | byte(21) >> 4) + 1;
  return true;
}

std::vector<int16_t> decodeFlac(const std::string& body)
{
  char path[] = "/tmp/fake-recognition-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return {};
  // A partial write counts as a failure, so a cut file is not decoded.
  const bool written = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  ::close(fd);
  std::vector<int16_t> samples = written ? decodePcm(path) : std::vector<int16_t>{};
  std::remove(path);
  return samples;
}

}  // namespace

cFakeRecognitionServer::cFakeRecognitionServer(const std::string& certFile, const std::string& keyFile)
    : m_server(certFile, keyFile)
{
  // Set before the handler is registered, so an upload that comes before any answerLines() gets an
  // empty result.
  answerLines({"{\"result\":[]}"});
  m_server.handle(kPath, [this](const cFakeHttpServer::Request& request) { return answer(request); });
}

cFakeRecognitionServer::~cFakeRecognitionServer() = default;

std::string cFakeRecognitionServer::base() const
{
  const std::string root = m_server.url("/");
  // Drops the final slash, so that a path starting with one can be appended.
  return root.substr(0, root.size() - 1);
}

void cFakeRecognitionServer::answerLines(const std::vector<std::string>& lines)
{
  std::string body;
  for (const std::string& line : lines) body += line + "\n";
  std::lock_guard<std::mutex> lock(m_mutex);
  m_body = body;
  // New lines also end a failure chosen earlier with failWith().
  m_status = 200;
}

void cFakeRecognitionServer::failWith(int status)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status = status;
}

std::vector<std::string> cFakeRecognitionServer::finalAnswer(const std::string& transcript)
{
  return {"{\"result\":[]}",
          "{\"result\":[{\"alternative\":[{\"transcript\":\"" + transcript +
              "\",\"confidence\":0.93},{\"transcript\":\"" + transcript + " ещё\"}],\"final\":true}],\"result_index\":0}"};
}

std::vector<cFakeRecognitionServer::Upload> cFakeRecognitionServer::uploads() const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_uploads;
}

cFakeHttpServer::Answer cFakeRecognitionServer::answer(const cFakeHttpServer::Request& request)
{
  Upload upload;
  upload.query = request.query;
  upload.contentType = request.header("Content-Type");
  upload.referer = request.header("Referer");
  if (request.method == "POST" && readStreamInfo(request.body, upload)) {
    // Decoding runs before the mutex is taken, so the other methods do not wait for it.
    upload.samples = decodeFlac(request.body);
    upload.flac = !upload.samples.empty();
  }
  cFakeHttpServer::Answer answer;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_uploads.push_back(upload);
  // Rejected uploads are recorded too. A body that is no FLAC gets 400 even when failWith() chose
  // another status.
  if (!upload.flac) {
    answer.status = 400;
    answer.body = "no FLAC body";
  } else if (m_status != 200) {
    answer.status = m_status;
    answer.body = "failed";
  } else {
    answer.body = m_body;
    answer.contentType = "application/json; charset=utf-8";
  }
  return answer;
}
