/*
 * Runs the simulator's control channel on one thread, which polls a wake pipe, the listening
 * socket and the clients, gathers received bytes into lines and answers each through execute,
 * where the words become calls on the board's models. After each poll round the same thread
 * compares the microcontroller's command counts with those last seen and broadcasts sleep and
 * power-off events. The client list and the power-off handler share m_clientsLock. A successful
 * start opens the channel, and stop joins the thread before it closes the descriptors that thread
 * uses.
 */
#include "platform/board/control/cSimControlServer.h"

#include "platform/board/control/clock_commands.h"
#include "platform/board/control/codec_commands.h"
#include "platform/board/control/gauge_commands.h"
#include "platform/board/control/sim_device_commands.h"
#include "platform/board/control/sim_fm_commands.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

struct sBoardKeyName {
  const char* name;
  uint16_t bit;
};

// Names of the scan-code word's bits, as the keyboard layer numbers them.
constexpr sBoardKeyName kBoardKeyNames[] = {
    {"play", 0x0001},     {"backward", 0x0002},   {"left", 0x0004},      {"up", 0x0008},
    {"jumpcancel", 0x0010}, {"forward", 0x0020},  {"right", 0x0040},     {"down", 0x0080},
    {"jumprepeat", 0x0100}, {"minus", 0x0200},    {"speeddown", 0x0400}, {"sleep", 0x0800},
    {"stop", 0x1000},     {"plus", 0x2000},       {"speedup", 0x4000},   {"function", 0x8000},
};

// How often the server looks at what the microcontroller was told.
constexpr int kWatchMs = 20;

// Splits at any whitespace, so repeated blanks and a carriage return at the end of the line
// vanish.
std::vector<std::string> words(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The text after the first `skip` words, for volume names with blanks.
std::string rest(const std::string& line, size_t skip)
{
  // Each round passes the blanks and then one word. For "card insert My Card" and skip 2, this
  // ends on the blank before "My" and the result is "My Card"; a line with fewer words gives an
  // empty text.
  size_t at = 0;
  for (size_t i = 0; i < skip; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return {};
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return {};
  }
  at = line.find_first_not_of(" \t", at);
  if (at == std::string::npos) return {};
  const size_t end = line.find_last_not_of(" \t\r");
  return line.substr(at, end + 1 - at);
}

std::optional<bool> onOff(const std::string& word)
{
  if (word == "1" || word == "on") return true;
  if (word == "0" || word == "off") return false;
  return std::nullopt;
}

// The whole word must be a decimal number: "12x" stops strtol at the x and gives none. An empty
// word is refused first, since it would otherwise read as 0. A minus sign is accepted, so callers
// check the range.
std::optional<long> number(const std::string& word)
{
  if (word.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// The time the program last pushed to the microcontroller, as "YYYY-MM-DD hh:mm:ss".
std::optional<std::string> pushedTime(const cMcuPeer& mcu)
{
  const std::optional<cMcuPeer::sCommand> pushed = mcu.last(cMcuPeer::ePushTime);
  // The bytes are hour, minute, second, day, month and year above 2000: 13, 5, 0, 9, 4, 24 reads
  // "2024-04-09 13:05:00". Shorter data is refused before it is indexed.
  if (!pushed || pushed->data.size() < 6) return std::nullopt;
  const std::vector<uint8_t>& d = pushed->data;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 2000u + d[5], d[4], d[3], d[0], d[1], d[2]);
  return text;
}

bool writeLine(int fd, const std::string& line)
{
  const std::string text = line + "\n";
  size_t done = 0;
  // send may take only part of the text, so the loop goes on from where it stopped. MSG_NOSIGNAL
  // makes a closed peer an error return instead of a SIGPIPE, which by default ends the process.
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<uint16_t> sim_key_word(const std::string& names)
{
  uint16_t word = 0;
  // Runs up to and including the end of the text, so the empty name after the plus in "play+", or
  // an empty text, is looked up and refused.
  for (size_t at = 0; at <= names.size();) {
    const size_t end = std::min(names.find('+', at), names.size());
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    bool found = false;
    for (const sBoardKeyName& key : kBoardKeyNames) {
      if (name != key.name) continue;
      // Names combine by OR: "stop+function" gives 0x1000 | 0x8000 = 0x9000.
      word |= key.bit;
      found = true;
    }
    if (!found) return std::nullopt;
  }
  if (word == 0) return std::nullopt;
  return word;
}

std::optional<SYSTEMTIME> sim_parse_time(const std::string& text)
{
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int used = 0;
  // %n stores how many characters were read and is not counted among the six conversions.
  // Comparing it with the size refuses text left over after the seconds.
  if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 ||
      static_cast<size_t>(used) != text.size())
    return std::nullopt;
  // The microcontroller keeps the year in one byte above 2000.
  if (year < 2000 || year > 2255 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::tm parts{};
  // tm counts years from 1900 and months from 0, so April 2024 becomes 124 and 3.
  parts.tm_year = static_cast<int>(year) - 1900;
  parts.tm_mon = static_cast<int>(month) - 1;
  parts.tm_mday = static_cast<int>(day);
  const std::time_t seconds = timegm(&parts);
  std::tm check{};
  // timegm normalises 30 February into March; a changed date did not exist.
  if (seconds == static_cast<std::time_t>(-1) || gmtime_r(&seconds, &check) == nullptr ||
      check.tm_mon != static_cast<int>(month) - 1 || check.tm_mday != static_cast<int>(day))
    return std::nullopt;
  // The text carries no day of the week, so it comes from the date gmtime_r worked out.
  return SYSTEMTIME{static_cast<WORD>(year),   static_cast<WORD>(month),  static_cast<WORD>(check.tm_wday),
                    static_cast<WORD>(day),    static_cast<WORD>(hour),   static_cast<WORD>(minute),
                    static_cast<WORD>(second), 0};
}

cSimControlServer::cSimControlServer(cBoardSimulator& board) : m_board(board) {}

cSimControlServer::~cSimControlServer()
{
  // The thread must be joined before the members it uses are destroyed; destroying a joinable
  // std::thread would also terminate the program.
  stop();
}

void cSimControlServer::setPowerOffHandler(std::function<void()> handler)
{
  std::lock_guard<std::mutex> guard(m_clientsLock);
  m_powerOff = std::move(handler);
}

bool cSimControlServer::start(const std::string& socketPath)
{
  sockaddr_un address{};
  // Refuses a second start while listening, and a path that leaves no room for its terminating
  // zero. The address was zeroed, so the bytes copied below end in one.
  if (m_listen >= 0 || socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) return false;
  // Handled before any socket exists, so a bad time has nothing to undo.
  if (const char* start = std::getenv("VOCAMOR_SIM_TIME"); start && *start) {
    const std::optional<SYSTEMTIME> time = sim_parse_time(start);
    if (!time) return false;
    m_board.mcu().setTime(*time);
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return false;
  ::unlink(socketPath.c_str());
  // When one of the three fails, m_listen goes back to -1, the mark by which start and stop know
  // that the server is not running, so start can be tried again.
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listen, 4) != 0 ||
      ::pipe2(m_wake, O_CLOEXEC) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return false;
  }
  m_path = socketPath;
  // Commands counted before this point are taken as seen and raise no event. Both counts are set
  // before the thread that compares them exists.
  m_powerOffsSeen = m_board.mcu().countOf(cMcuPeer::ePowerOff);
  m_sleepsSeen = m_board.mcu().countOf(cMcuPeer::eSleep);
  m_thread = std::thread([this] { serve(); });
  return true;
}

// Must not be called from the power-off handler: that runs on the serving thread, which cannot
// join itself.
void cSimControlServer::stop()
{
  if (m_listen < 0) return;
  // The byte makes the pipe readable, which ends the poll at once. serve returns on it without
  // reading it.
  const ssize_t woken = ::write(m_wake[1], "x", 1);
  static_cast<void>(woken);  // a full pipe already wakes the thread
  // Joined before anything is closed, because the thread still polls these descriptors and a
  // closed number can be reused for another file.
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listen);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
  m_listen = -1;
  {
    std::lock_guard<std::mutex> guard(m_clientsLock);
    for (const sClient& client : m_clients) ::close(client.fd);
    m_clients.clear();
  }
  ::unlink(m_path.c_str());
}

void cSimControlServer::serve()
{
  for (;;) {
    // The pipe and the listener take slots 0 and 1, so fds[i] belongs to m_clients[i - 2].
    std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> guard(m_clientsLock);
      for (const sClient& client : m_clients) fds.push_back({client.fd, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), kWatchMs);
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard<std::mutex> guard(m_clientsLock);
      // Appended at the end, so the indexes of the polled clients still hold. The new client has
      // no slot in this round and is first read in the next.
      if (fd >= 0) m_clients.push_back({fd, {}});
    }
    // Walk backwards: a client that hung up is dropped from the list.
    for (size_t i = fds.size(); i-- > 2;) {
      // Going backwards, an erased client shifts only later ones, which are already handled.
      // Hang-ups and errors come here too, and the failing recv drops the client.
      if (fds[i].revents) serveClient(i - 2);
    }
    // Reached at least every kWatchMs without traffic, as the poll then times out, so events do
    // not depend on a client sending something.
    watchBoard();
  }
}

void cSimControlServer::serveClient(size_t index)
{
  char buffer[512];
  const ssize_t n = ::recv(m_clients[index].fd, buffer, sizeof(buffer), 0);
  // Zero means that the peer closed, a negative value an error; either way the client goes,
  // together with any unfinished line.
  if (n <= 0) {
    std::lock_guard<std::mutex> guard(m_clientsLock);
    ::close(m_clients[index].fd);
    m_clients.erase(m_clients.begin() + static_cast<long>(index));
    return;
  }
  const int fd = m_clients[index].fd;
  std::string& pending = m_clients[index].pending;
  pending.append(buffer, static_cast<size_t>(n));
  // Received pieces need not match lines: "press pl" waits in pending until its newline arrives,
  // while a piece with two newlines gives two replies in order.
  for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    writeLine(fd, execute(line));
  }
}

void cSimControlServer::watchBoard()
{
  const size_t sleeps = m_board.mcu().countOf(cMcuPeer::eSleep);
  // Only a rise is tested, so a count going from 3 to 5 between two rounds gives one event.
  if (sleeps > m_sleepsSeen) {
    m_sleepsSeen = sleeps;
    broadcast("EVENT sleep");
  }
  const size_t powerOffs = m_board.mcu().countOf(cMcuPeer::ePowerOff);
  if (powerOffs <= m_powerOffsSeen) return;
  m_powerOffsSeen = powerOffs;
  broadcast("EVENT poweroff");
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(m_clientsLock);
    // Copied out so that the call below runs without the lock; a handler that set another handler
    // while it was held would deadlock.
    handler = m_powerOff;
  }
  if (handler) handler();
}

void cSimControlServer::broadcast(const std::string& line)
{
  std::lock_guard<std::mutex> guard(m_clientsLock);
  // A failed send is ignored here; serveClient drops the client once poll reports it.
  for (const sClient& client : m_clients) writeLine(client.fd, line);
}

std::string cSimControlServer::execute(const std::string& line)
{
  const std::vector<std::string> w = words(line);
  if (w.empty()) return "ERR empty command";
  const std::string& verb = w[0];
  // Missing words read as empty, which the key lookup, onOff and number all refuse, so most
  // branches need no word count.
  const auto arg = [&w](size_t i) { return i < w.size() ? w[i] : std::string(); };
  const char* const bad = "ERR bad argument";

  if (verb == "press" || verb == "hold") {
    const std::optional<uint16_t> word = sim_key_word(arg(1));
    if (!word) return "ERR unknown key";
    if (verb == "press") return m_board.sendKeys(*word) ? "OK" : "ERR send failed";
    const std::optional<long> ms = number(arg(2));
    if (!ms || *ms < 0) return bad;
    // The hold lasts on the program's clock, so a scaled clock shortens it alike.
    if (!m_board.sendKeys(*word)) return "ERR send failed";
    // Waits on the calling thread, which is the serving one for socket commands, so its next
    // replies and events follow after the hold.
    Sleep(static_cast<DWORD>(*ms));
    return m_board.sendKeys(0) ? "OK" : "ERR send failed";
  }
  if (verb == "release") return m_board.sendKeys(0) ? "OK" : "ERR send failed";
  // Passed on as raw text instead of split words, so blanks and quotes reach the device's own
  // parser unchanged.
  if (verb == "wifi") return sim_wifi_command(m_board.wifi(), rest(line, 1));
  if (verb == "fm") return sim_fm_command(m_board.tuner(), rest(line, 1));
  if (verb == "codec") return sim_codec_command(m_board.codec(), rest(line, 1));
  if (verb == "nfc") {
    if (!m_board.nfc()) return "ERR no NFC controller on this board";
    return sim_nfc_command(*m_board.nfc(), rest(line, 1));
  }
  if (verb == "bt") {
    if (!m_board.bt()) return "ERR no Bluetooth module on this board";
    return sim_bt_command(*m_board.bt(), rest(line, 1));
  }
  if (verb == "card") {
    if (arg(1) == "insert") {
      const std::string name = rest(line, 2);
      m_board.storage().insertCard(name.empty() ? L"External Card" : regtext::fromUtf8(name));
      return "OK";
    }
    if (arg(1) == "remove") {
      m_board.storage().removeCard();
      return "OK";
    }
    return bad;
  }
  if (verb == "usb" || verb == "cd") {
    if (arg(1) == "insert" && !rest(line, 2).empty()) {
      const std::wstring name = regtext::fromUtf8(rest(line, 2));
      const std::wstring device = verb == "usb" ? m_board.storage().insertUsbDisk(name)
                                                : m_board.storage().insertOpticalDrive(name);
      return "OK " + regtext::toUtf8(device);
    }
    if (arg(1) == "remove" && w.size() == 3)
      return m_board.storage().removeDisk(regtext::fromUtf8(arg(2))) ? "OK" : "ERR no such disk";
    return bad;
  }
  if (verb == "internal") {
    const std::optional<bool> on = onOff(arg(1));
    if (!on) return bad;
    m_board.storage().setInternalCardPresent(*on);
    return "OK";
  }
  if (verb == "jack") {
    const std::optional<bool> on = onOff(arg(2));
    if (!on) return bad;
    if (arg(1) == "headphones") m_board.jacks().plugHeadphones(*on);
    else if (arg(1) == "linein") m_board.jacks().plugLineIn(*on);
    else return bad;
    return "OK";
  }
  if (verb == "supply") {
    const std::optional<bool> on = onOff(arg(1));
    if (!on) return bad;
    m_board.charger().setUsbSupply(*on);
    return "OK";
  }
  if (verb == "charger") {
    const std::optional<bool> present = onOff(arg(1));
    const std::optional<bool> charging = onOff(arg(2));
    if (!present || !charging) return bad;
    return m_board.charger().setCharger(*present, *charging) ? "OK" : "ERR send failed";
  }
  if (verb == "battery") {
    const std::optional<long> millivolts = number(arg(1));
    // A missing count means 1, but one that is given and is not a number stays empty and is
    // refused.
    const std::optional<long> count = w.size() > 2 ? number(arg(2)) : std::optional<long>(1);
    if (!millivolts || !count || *millivolts <= 0 || *count <= 0) return bad;
    m_board.charger().queueBatteryMillivolts(static_cast<int>(*millivolts), static_cast<unsigned>(*count));
    return "OK";
  }
  if (verb == "gauge") return sim_gauge_command(m_board.gauge(), rest(line, 1));
  if (verb == "time") {
    const std::optional<SYSTEMTIME> time = sim_parse_time(rest(line, 1));
    if (!time) return bad;
    m_board.mcu().setTime(*time);
    return "OK";
  }
  if (verb == "alarm") return m_board.mcu().sendAlarm() ? "OK" : "ERR send failed";
  if (verb == "clock") return sim_clock_command(m_board.mcu(), rest(line, 1));
  if (verb == "query") {
    if (arg(1) == "poweroff") return "OK " + std::to_string(m_board.mcu().countOf(cMcuPeer::ePowerOff));
    if (arg(1) == "sleep") return "OK " + std::to_string(m_board.mcu().countOf(cMcuPeer::eSleep));
    if (arg(1) == "pushtime") return "OK " + pushedTime(m_board.mcu()).value_or("none");
    if (arg(1) == "usbhost") return std::string("OK ") + (m_board.usbHostSupplied() ? "1" : "0");
    return bad;
  }
  return "ERR unknown command";
}
