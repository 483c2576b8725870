/*
 * Measures how far the device clock is from a reference, in milliseconds, positive when the
 * reference is ahead. It offers two independent ways: one SNTP exchange over UDP, or the Date
 * header of an HTTPS HEAD request. Both read the device's time through webTimeDeviceMicros and
 * only report the difference; neither sets the clock. The caller's offset is written on success
 * alone, so after a failure it still holds its earlier value and the other method can be tried.
 */
#include "internet/webtime/web_time.h"

#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webtime/sntp_packet.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr uint16_t kSntpPort = 123;
constexpr long kHttpTimeout = 30;
constexpr long kHttpConnectTimeout = 15;

// "host" or "host:port" into an IPv4 address: a dotted address as it stands, else the first
// address the name resolves to.
bool sntpServerAddress(const std::string& server, sockaddr_in& address)
{
  // Without a colon the whole text is the host and the port stays 123.
  std::string host = server;
  uint16_t port = kSntpPort;
  const size_t colon = server.rfind(':');
  if (colon != std::string::npos) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(server.c_str() + colon + 1, &end, 10);
    // Refuses "host:" (no digits read), "host:12x" (text left over), and ports 0 and 65536, rather
    // than falling back to the default port.
    if (end == server.c_str() + colon + 1 || *end != '\0' || value == 0 || value > 65535) return false;
    host = server.substr(0, colon);
    port = static_cast<uint16_t>(value);
  }
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  // Copies the IP address only, so the port set above survives, and does so before the list is
  // freed.
  address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Owns the descriptor and closes it on every return path of webTimeFromSntp. Copying is disabled
// because two owners would close the same descriptor twice.
class cUdpSocket {
public:
  cUdpSocket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~cUdpSocket()
  {
    if (m_fd >= 0) close(m_fd);
  }
  cUdpSocket(const cUdpSocket&) = delete;
  cUdpSocket& operator=(const cUdpSocket&) = delete;
  int fd() const { return m_fd; }

private:
  int m_fd;
};

// Receives until a reply to the request comes or the wait ends. The connected socket takes
// datagrams from the server's address and port only; a reply of another mode or to another
// request is passed over, a short one ends the exchange.
bool receiveReply(int fd, uint64_t requestTransmit, SntpReply& reply, int64_t& receivedMicros)
{
  // Fixed once before the loop, so stray datagrams cannot prolong the wait; each round polls only
  // for what is left.
  const auto deadline = clock_deadline(WEB_TIME_SNTP_WAIT_MS);
  uint8_t buffer[1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      sdlog_warning("webTimeFromSntp: no reply in %u ms", WEB_TIME_SNTP_WAIT_MS);
      return false;
    }
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      sdlog_warning("webTimeFromSntp: wait failed, errno %d", errno);
      return false;
    }
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (ready <= 0) continue;
    const ssize_t size = recv(fd, buffer, sizeof buffer, 0);
    // Taken straight after recv, before parsing and logging, because time spent there would count
    // as network delay in the offset.
    receivedMicros = webTimeDeviceMicros();
    if (size < 0) {
      // Nothing was read in these cases, so the wait goes on; other errors end it.
      if (errno == EINTR || errno == EAGAIN) continue;
      sdlog_warning("webTimeFromSntp: receive failed, errno %d", errno);
      return false;
    }
    switch (sntpReadReply(buffer, static_cast<size_t>(size), requestTransmit, reply)) {
      case eSntpReplyOk: return true;
      case eSntpReplyShort: sdlog_warning("webTimeFromSntp: reply of %zd bytes", size); return false;
      case eSntpReplyUnusable: sdlog_warning("webTimeFromSntp: the server has no time to give"); return false;
      // This break leaves only the switch, so the loop waits on for the real answer.
      case eSntpReplyNotOurs: sdlog_warning("webTimeFromSntp: a datagram that answers no request of ours"); break;
    }
  }
}

}  // namespace

// Wall-clock time, which an adjustment can move; the wait in receiveReply is therefore measured on
// the steady clock.
int64_t webTimeDeviceMicros()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sends a single request and never repeats it; failures are logged and return false.
bool webTimeFromSntp(int64_t& offsetMs)
{
  const std::string server = serviceAddress(eServiceSntp);
  sockaddr_in address{};
  if (!sntpServerAddress(server, address)) {
    sdlog_warning("webTimeFromSntp: cannot resolve %s", server.c_str());
    return false;
  }
  cUdpSocket socket;
  if (socket.fd() < 0) {
    sdlog_warning("webTimeFromSntp: no socket, errno %d", errno);
    return false;
  }
  // On a UDP socket this sends nothing; it fixes the peer, which lets send and recv work without
  // an address and filters out other senders.
  if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    sdlog_warning("webTimeFromSntp: connect to %s failed, errno %d", server.c_str(), errno);
    return false;
  }
  uint8_t request[SNTP_PACKET_SIZE];
  // The stamp is taken just before sending and kept as the key that the reply must echo.
  const uint64_t transmit = sntpBuildRequest(webTimeDeviceMicros(), request);
  if (send(socket.fd(), request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
    sdlog_warning("webTimeFromSntp: send to %s failed, errno %d", server.c_str(), errno);
    return false;
  }
  SntpReply reply;
  int64_t receivedMicros = 0;
  if (!receiveReply(socket.fd(), transmit, reply, receivedMicros)) return false;
  const int64_t offsetMicros = sntpOffsetMicros(reply, receivedMicros);
  std::printf("%" PRId64 "us\n", offsetMicros);
  // Division drops the part below a millisecond: 60,000,999 microseconds become 60,000.
  offsetMs = offsetMicros / 1000;
  return true;
}

// libcurl calls this for each header line. With redirects followed, a later Date overwrites an
// earlier one, so the final response counts.
size_t dateHeaderCallback(char* buffer, size_t size, size_t count, void* userdata)
{
  const size_t length = size * count;
  static constexpr char kDate[] = "Date:";
  constexpr size_t kDateLength = sizeof kDate - 1;
  if (userdata != nullptr && length > kDateLength && std::memcmp(buffer, kDate, kDateLength) == 0) {
    // libcurl's buffer is not zero-terminated, so the value is copied into a string before
    // parsing.
    const std::string text(buffer + kDateLength, length - kDateLength);
    *static_cast<time_t*>(userdata) = curl_getdate(text.c_str(), nullptr);
  }
  // Any other count would make libcurl abort the transfer.
  return length;
}

bool webTimeFromHttpDate(int64_t& offsetMs)
{
  const std::string url = serviceAddress(eServiceTimeReference) + "/";
  CURL* handle = curlEasyInitEx(url.c_str(), kHttpTimeout, nullptr, false, webLogToProgram, nullptr);
  if (handle == nullptr) return false;
  // Stays 0 if no Date header arrives, while curl_getdate leaves -1 for one it cannot parse; both
  // are refused below. It must outlive the perform, which writes through its address.
  time_t date = 0;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kWebDefaultUserAgent);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  // Asks with HEAD, as only the headers matter.
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, dateHeaderCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &date);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kHttpConnectTimeout);
  curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  const CURLcode code = SivracatalogEasyPerform(url.c_str(), handle, false, webLogToProgram, nullptr);
  curlLogTlsInfo(handle, code, "WebTime");
  bool result = false;
  if (code != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
  } else if (date != 0 && date != -1) {
    // The header has whole seconds, so the result can be off by about one. A date 60 s ahead of a
    // device at 0.25 s past its second gives 59,750.
    const int64_t diffMs = (static_cast<int64_t>(date) * 1000000 - webTimeDeviceMicros()) / 1000;
    std::printf("time_diff_ms = %d\n", static_cast<int>(diffMs));
    offsetMs = diffMs;
    result = true;
  } else {
    sdlog_warning("webTimeFromHttpDate: no readable Date header from %s", url.c_str());
  }
  // Reached after success and failure alike, and only once the TLS line has read the handle.
  curl_easy_cleanup(handle);
  return result;
}
