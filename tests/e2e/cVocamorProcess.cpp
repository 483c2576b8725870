/*
 * Runs the vocamor program as a child process on a copy of the built image and lets a test drive
 * and observe it. Settings go into the SQLite database through the sqlite3 tool, commands go over
 * the control socket, and speech comes back through the transcript file. The image is copied on
 * construction, settings a start needs are stored before it, and start() spawns the child and
 * connects. The speech waits share one reading position in the transcript, so a line taken by one
 * wait is gone for the next. m_pid is above zero while a child is owned and -1 once it is reaped.
 */
#include "tests/e2e/cVocamorProcess.h"

#include "platform/clock/slow_build.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr const char kDatabase[] = "/Internal Card/RUNTIME/books2.db";

std::string buildDir()
{
  const char* dir = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  return dir ? dir : ".";
}

// Settings names are lower-case words; only such a name is put into the SQL text.
bool plainKey(const std::string& key)
{
  // The empty check is needed because all_of is true for an empty range.
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Runs the sqlite3 tool on the database; its standard output, or none when it failed.
std::optional<std::string> runSqlite(const std::string& database, const std::string& sql)
{
  int out[2];
  // Close-on-exec keeps the pipe out of other programs started meanwhile. The copy that dup2 puts
  // on standard output loses the flag, so the tool still writes into the pipe.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  // No shell is involved: the path, which contains a space, and the SQL each arrive as one
  // argument. If the tool cannot be run, the child leaves with 127, which the parent reports as
  // none; _exit keeps it from flushing stdio buffers copied from the parent.
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    // The running program may hold the database for a moment; the tool waits for it.
    ::execlp("sqlite3", "sqlite3", "-batch", "-cmd", ".timeout 5000", database.c_str(), sql.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  // Read to the end before waiting for the child: output larger than the pipe's buffer would block
  // the tool, and waitpid would not return. The end is seen only because the parent has closed its
  // own writing end.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal counts as failure too. A successful statement without output gives an empty
  // string, which is not the same as none.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace

// The transcript's path is built from root, so root has to be constructed before transcript.
cVocamorProcess::cVocamorProcess() : transcript(root.root() + "/transcript.txt")
{
  std::filesystem::copy(buildDir() + "/image", root.root(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  m_socket = root.root() + "/sim.sock";
  // A device that has run before: its gauge's learned data is stored (the simulated gauge's own),
  // so that a start does not begin with the new-battery report.
  storeSetting("battery_learn_params", "112,8766,3000,0,3000");
}

cVocamorProcess::~cVocamorProcess()
{
  // What the program said explains most failures.
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "transcript of the failed run:\n");
    for (const std::string& line : transcript.allLines()) std::fprintf(stderr, "  %s\n", line.c_str());
  }
  // Kills and reaps a child that is still running, so that none outlives the test.
  powerLoss();
}

bool cVocamorProcess::setSetting(const std::string& key, int value) { return storeSetting(key, std::to_string(value)); }

bool cVocamorProcess::storeSetting(const std::string& key, const std::string& value)
{
  // Both texts are pasted into the SQL; a quote in the value would end its literal early. A
  // refused pair writes nothing.
  if (!plainKey(key) || value.find('\'') != std::string::npos) return false;
  // The program's schema adds its other tables around this one.
  const std::string sql =
      "CREATE TABLE IF NOT EXISTS [settings] ([param] CHAR NOT NULL, [val] CHAR NOT NULL, "
      "CONSTRAINT [sqlite_autoindex_settings_1] PRIMARY KEY ([param]));"
      "INSERT OR REPLACE INTO [settings] (param, val) VALUES ('" +
      key + "', '" + value + "');";
  // Creating the table when it is absent lets settings be stored before the program's first start.
  // The primary key makes a second store of the same param replace its row.
  return runSqlite(root.hostPath(kDatabase), sql).has_value();
}

bool cVocamorProcess::runSql(const std::string& sql)
{
  // The SQL is run as given, without the checks of storeSetting, and its output is dropped.
  return runSqlite(root.hostPath(kDatabase), sql).has_value();
}

std::optional<std::string> cVocamorProcess::query(const std::string& sql) const
{
  return runSqlite(root.hostPath(kDatabase), sql);
}

std::optional<std::string> cVocamorProcess::queryDatabase(const std::string& hostDatabase,
                                                          const std::string& sql) const
{
  // The path is used as it is, not mapped through root as in query().
  return runSqlite(hostDatabase, sql);
}

std::optional<std::string> cVocamorProcess::setting(const std::string& key) const
{
  if (!plainKey(key) || !root.exists(kDatabase)) return std::nullopt;
  std::optional<std::string> value =
      runSqlite(root.hostPath(kDatabase), "SELECT val FROM [settings] WHERE param = '" + key + "';");
  // A missing row prints nothing and gives none. A stored empty value prints just a line end, so
  // it gets past this check and is returned as an empty string.
  if (!value || value->empty()) return std::nullopt;
  // The tool ends the row with a line end: "5\n" becomes "5".
  if (value->back() == '\n') value->pop_back();
  return value;
}

std::vector<std::string> cVocamorProcess::environmentWith(const std::map<std::string, std::string>& settings)
{
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An inherited variable that settings also names is left out, so the child does not get two
    // entries for one name.
    if (settings.count(text.substr(0, text.find('='))) == 0) entries.push_back(text);
  }
  for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
  return entries;
}

bool cVocamorProcess::start()
{
  const std::string program = buildDir() + "/vocamor";
  std::map<std::string, std::string> settings{
      {"VOCAMOR_ROOT", root.root()},
      {"VOCAMOR_BOARD_SIM", m_socket},
      {"VOCAMOR_TRANSCRIPT", root.root() + "/transcript.txt"},
      {"VOCAMOR_AUDIO", "null"},
      {"VOCAMOR_TIME_SCALE", std::to_string(m_timeScale)},
  };
  // The remote keyboard takes a port of the system's choosing and names it in a file: a port
  // picked here and handed over could be taken by another process in between, which would then
  // receive this run's keys.
  m_remotePort = 0;
  m_remotePortFile = root.root() + "/remote_kbd_port";
  // A file left by an earlier start under the same root would make remotePort() return that run's
  // port.
  std::filesystem::remove(m_remotePortFile);
  settings["VOCAMOR_REMOTE_KBD_PORT"] = "0";
  settings["VOCAMOR_REMOTE_KBD_PORT_FILE"] = m_remotePortFile;
  if (!m_boardTime.empty()) settings["VOCAMOR_SIM_TIME"] = m_boardTime;
  if (m_boardKind != 0) settings["VOCAMOR_BOARD_KIND"] = std::to_string(m_boardKind);
  // Applied last, so an entry here replaces a value set above under the same name.
  for (const auto& [name, value] : m_environment) settings[name] = value;
  // Spawned rather than forked: the child starts without a copy of this (large) process, so
  // start-up measurements see the program's own start.
  std::vector<std::string> entries = environmentWith(settings);
  // These pointers lead into the strings of entries, which must stay unchanged until the spawn.
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  char name[] = "vocamor";
  char* arguments[] = {name, nullptr};
  if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0) {
    // With -1, powerLoss() has nothing to kill.
    m_pid = -1;
    return false;
  }
  // When the connection fails the child stays owned through m_pid, and powerLoss() still ends it.
  return control.connect(m_socket);
}

::testing::AssertionResult cVocamorProcess::startInAdvancedControl(
    const std::vector<std::pair<std::string, int>>& settings, const std::string& mode)
{
  if (!setSetting("control_mode", 0)) return ::testing::AssertionFailure() << "control_mode not stored";
  // Stored after control_mode, so a caller's own control_mode value replaces the 0.
  for (const auto& [key, value] : settings) {
    if (!setSetting(key, value)) return ::testing::AssertionFailure() << key << " not stored";
  }
  if (!start()) return ::testing::AssertionFailure() << "vocamor did not start";
  return speaks({"MSGID_SIVRA_READY", mode});
}

::testing::AssertionResult cVocamorProcess::changeTimeScale(unsigned scale)
{
  // Only the running program is changed: m_timeScale stays as it was, and a later start passes
  // that again.
  const std::string reply = control.command("clock scale " + std::to_string(scale));
  if (reply == "OK") return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "clock scale " << scale << ": " << reply;
}

bool cVocamorProcess::tap(const std::string& keys)
{
  // The release is sent only when the press was accepted.
  return control.command("press " + keys) == "OK" && control.command("release") == "OK";
}

uint16_t cVocamorProcess::remotePort() const
{
  // A port once read is kept until the next start. Before any start there is no file name, and 0
  // is returned without waiting.
  if (m_remotePort != 0 || m_remotePortFile.empty()) return m_remotePort;
  // The program writes the file whole (by rename) once its remote keyboard is bound.
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(20));
  for (;;) {
    unsigned port = 0;
    if (std::ifstream(m_remotePortFile) >> port && port != 0 && port <= 65535) {
      m_remotePort = static_cast<uint16_t>(port);
      return m_remotePort;
    }
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool cVocamorProcess::sendRemoteKeys(uint16_t word) const
{
  const uint16_t port = remotePort();
  if (port == 0) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Bytes 4 and 5 carry the key word, low byte first.
  const uint8_t datagram[8] = {0, 0, 0, 0, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8), 0, 0};
  const ssize_t sent =
      ::sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(fd);
  // For the word 0x1234, byte 4 is 0x34 and byte 5 is 0x12. True means that the datagram was
  // handed over whole; UDP does not tell whether it was received.
  return sent == static_cast<ssize_t>(sizeof datagram);
}

std::string cVocamorProcess::spoken(const std::string& text, std::chrono::milliseconds bound)
{
  // An empty result means that the text did not come within the bound.
  if (!transcript.waitForLine(text, bound)) return {};
  return transcript.consumed().back();
}

std::string cVocamorProcess::nextSpoken(std::chrono::milliseconds bound)
{
  // One deadline covers the whole loop, so skipped "silence" lines do not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  for (;;) {
    // Every line contains the empty text: this takes the next one.
    if (!transcript.waitForLineUntil("", deadline)) return {};
    const std::string line = transcript.consumed().back();
    if (line != "silence") return line;
  }
}

::testing::AssertionResult cVocamorProcess::speaks(const std::vector<std::string>& items,
                                                   std::chrono::milliseconds bound)
{
  // Stricter than spoken(): each item must begin the very next line other than "silence", so an
  // unexpected line in between fails. The bound starts anew for each item; three items may take
  // three times as long.
  for (const std::string& item : items) {
    const std::string line = nextSpoken(bound);
    if (line.rfind(item, 0) != 0)
      return ::testing::AssertionFailure() << "spoken \"" << line << "\" where " << item << " was expected";
  }
  return ::testing::AssertionSuccess();
}

void cVocamorProcess::powerLoss()
{
  // The guard matters: kill() with 0 or -1 would signal a whole process group or every process it
  // may reach.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

std::optional<int> cVocamorProcess::waitExit(uint32_t boundMs)
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::milliseconds(boundMs));
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      m_pid = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // The shell's convention for death by a signal: SIGKILL, 9, gives 137.
      return 128 + WTERMSIG(status);
    }
    // On a timeout m_pid is kept, so the child can be waited for again or killed.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string cVocamorProcess::logText() const
{
  std::ostringstream text;
  const std::filesystem::path logs = root.hostPath("/Internal Card/RUNTIME/LOGS");
  std::error_code error;
  // With the error code argument, a missing directory gives an empty range instead of an
  // exception, and so an empty text.
  for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    text << file.rdbuf();
  }
  return text.str();
}

std::string cVocamorProcess::nextSpokenText(std::chrono::milliseconds bound)
{
  for (;;) {
    // Lines of other kinds are taken and dropped, and each starts the bound again, so the whole
    // wait can exceed it.
    const std::string line = nextSpoken(bound);
    if (line.empty() || line.rfind("text ", 0) == 0) return line;
  }
}

::testing::AssertionResult cVocamorProcess::insertCard()
{
  if (control.command("card insert") != "OK") return ::testing::AssertionFailure() << "the card was not inserted";
  if (spoken("MSGID_SD_INSERTED").empty()) return ::testing::AssertionFailure() << "the insertion was not said";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult cVocamorProcess::restartBySwitchOff()
{
  if (control.command("press stop") != "OK" || spoken("MSGID_SYSTEM_SHTDN").empty())
    return ::testing::AssertionFailure() << "no switch-off question";
  if (control.command("release") != "OK" || spoken("MSGID_CONFIRM_PLEASE").empty())
    return ::testing::AssertionFailure() << "no request to confirm";
  if (control.command("press function+play") != "OK") return ::testing::AssertionFailure() << "FuncPlay refused";
  // A timeout fails here too, since an empty optional differs from 2. On success waitExit() has
  // reaped the child, so start() can overwrite m_pid without losing a process.
  if (const std::optional<int> code = waitExit(); code != 2)
    return ::testing::AssertionFailure() << "exit code " << (code ? std::to_string(*code) : "none") << ", not 2";
  if (!start() || spoken("MSGID_SIVRA_READY").empty()) return ::testing::AssertionFailure() << "no start again";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult cVocamorProcess::tunedTo(const std::string& mhz)
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(60));
  for (;;) {
    const std::string status = control.command("fm status");
    // The space after the number stops a longer one from matching: "101.1" does not accept
    // "101.15".
    if (status.find("power=on freq=" + mhz + " ") != std::string::npos) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline) return ::testing::AssertionFailure() << "the tuner says: " << status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<std::time_t> cVocamorProcess::boardSeconds()
{
  std::tm time{};
  // All six fields must be read; any other reply gives none.
  if (std::sscanf(control.command("clock now").c_str(), "OK %d-%d-%d %d:%d:%d", &time.tm_year, &time.tm_mon,
                  &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec) != 6)
    return std::nullopt;
  // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  time.tm_year -= 1900;
  time.tm_mon -= 1;
  // The fields are taken as UTC, so the host's time zone and its clock changes do not affect
  // differences between two readings.
  return timegm(&time);
}
