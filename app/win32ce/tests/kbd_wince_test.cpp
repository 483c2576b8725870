/*
 * Drives the remote keyboard over real UDP sockets on the loopback address and checks what arrives
 * at the key readers and listeners. The fixture starts the receiving thread on a free port and
 * joins it after each test; a small client sends the datagrams. Some tests add a second source
 * that calls the board's key handler, to show that neither source loses or mixes up the other's
 * words. The last tests start and stop the thread themselves to check the bind error text and the
 * port file, both configured through environment variables that must be set before the start.
 */
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "app/win32ce/kbd_wince.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cerr_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>

namespace {

TEST(KbdWinceDatagram, TheWordIsBytesFourAndFiveLittleEndian)
{
  // The 9s and 7s around the word would change the result if any byte other than 4 and 5 were
  // read.
  const uint8_t full[8] = {9, 9, 9, 9, 0x01, 0x00, 7, 7};
  EXPECT_EQ(kbd_wince_datagram_word(full, 8), 0x0001);
  // Only the high byte is set, so swapped bytes would give 0x0080 instead of 0x8000.
  const uint8_t function[8] = {0, 0, 0, 0, 0x00, 0x80, 0, 0};
  EXPECT_EQ(kbd_wince_datagram_word(function, 8), 0x8000);
  // Six bytes, offset 4 plus the two of the word, is the shortest length accepted: 0x10 | 0x89 <<
  // 8 is 0x8910.
  const uint8_t six[6] = {0, 0, 0, 0, 0x10, 0x89};
  EXPECT_EQ(kbd_wince_datagram_word(six, 6), 0x8910);
  // Length 5 is the edge case: it has the word's low byte but not its high byte.
  for (size_t length = 0; length < 6; ++length) {
    EXPECT_EQ(kbd_wince_datagram_word(full, length), std::nullopt) << length;
  }
}

// A UDP sender to the remote keyboard on 127.0.0.1.
class cRemoteKeyboardClient {
public:
  explicit cRemoteKeyboardClient(uint16_t port) : m_socket(socket(AF_INET, SOCK_DGRAM, 0))
  {
    m_address.sin_family = AF_INET;
    m_address.sin_port = htons(port);
    m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~cRemoteKeyboardClient() { close(m_socket); }

  void send(const uint8_t* data, size_t length)
  {
    // A failed ASSERT leaves only this function, not the test that called it; the test then fails
    // at its own wait for the key.
    ASSERT_EQ(sendto(m_socket, data, length, 0, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address),
              static_cast<ssize_t>(length));
  }

  void sendWord(uint16_t word)
  {
    // Low byte first: 0x1000 is sent as 0x00 in byte 4 and 0x10 in byte 5.
    const uint8_t datagram[8] = {0, 0, 0, 0, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8), 0, 0};
    send(datagram, sizeof datagram);
  }

private:
  int m_socket;
  sockaddr_in m_address{};
};

class RemoteKeyboard : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Comes before the thread's start, because the thread passes on keys as soon as its socket is
    // bound.
    kbd_init();
    // A port of the system's choosing, so parallel tests never collide.
    setenv("VOCAMOR_REMOTE_KBD_PORT", "0", 1);
    wince_kbd_init();
    // Waits up to ten seconds for the bind; 0 means that none happened, and the test body is then
    // skipped.
    port = wince_kbd_bound_port(10000);
    ASSERT_NE(port, 0);
  }
  // Joins the receiving thread while journal and hooks still exist, since the fixture's members
  // are destroyed only after this.
  void TearDown() override { wince_kbd_stop(); }

  // Declared before hooks, which is constructed with a reference to it.
  cJournal journal;
  cFakeKeyHooks hooks{journal};
  uint16_t port = 0;
};

TEST_F(RemoteKeyboard, APressAndReleaseOfPlayReachTheKeyReaders)
{
  cRemoteKeyboardClient client(port);
  client.sendWord(0x0001);
  client.sendWord(0x0000);
  EXPECT_EQ(kbd_get_key(0, false), eScanPlay);
  // The release is a datagram of its own and may arrive after the press was read, so the state is
  // polled rather than checked once.
  EXPECT_TRUE(scripted_wait_until([] { return kbd_last_raw_word() == 0 && kbd_held_key() == eScanNone; }));
}

TEST_F(RemoteKeyboard, ShortDatagramsAreNoKey)
{
  cHubListener hub({0x0001, 0x0020});
  cRemoteKeyboardClient client(port);
  // Five bytes whose last would be the low byte of 0x0001. The hub listens for that code too, so a
  // press made from this datagram would show up beside 0x0020.
  const uint8_t shortOne[5] = {0, 0, 0, 0, 0x01};
  client.send(shortOne, sizeof shortOne);
  client.sendWord(0x0020);  // datagrams arrive in order on loopback
  EXPECT_EQ(kbd_get_key(0, false), eScanForward);
  EXPECT_EQ(hub.take(), (std::vector<int>{0x0020}));
}

TEST_F(RemoteKeyboard, RemoteAndBoardKeysTakeTurnsWithoutLoss)
{
  cHubListener hub({0x0001, 0x1000});
  cRemoteKeyboardClient client(port);
  std::vector<int> taken;
  const auto takeNext = [&] {
    const int key = kbd_get_key(0, false);
    // Each key that is read gets recorded, not just the awaited one, so a doubled or misplaced key
    // makes the final comparison fail.
    if (key != eScanNone) taken.push_back(key);
    return key;
  };
  for (int round = 0; round < 10; ++round) {
    client.sendWord(0x0001);
    client.sendWord(0x0000);
    ASSERT_TRUE(scripted_wait_until([&] { return takeNext() == eScanPlay; }));
    // The board's callback thread, as boardctl calls it.
    std::async(std::launch::async, [] {
      user_clb_handler(_OPERATION_KBD, 0x1000);
      user_clb_handler(_OPERATION_KBD, 0x0000);
    }).get();
    // Each source waits for the other's key to be read before its next press, which makes the
    // order exact: Play, Stop, ten times over.
    ASSERT_TRUE(scripted_wait_until([&] { return takeNext() == eScanStop; }));
  }
  std::vector<int> expected;
  for (int round = 0; round < 10; ++round) expected.insert(expected.end(), {eScanPlay, eScanStop});
  EXPECT_EQ(taken, expected);
  std::vector<int> published;
  for (int round = 0; round < 10; ++round) published.insert(published.end(), {0x0001, 0x1000});
  EXPECT_EQ(hub.take(), published);
}

TEST_F(RemoteKeyboard, BothSourcesAtOncePublishEveryWord)
{
  cHubListener hub({0x0001, 0x1000});
  cRemoteKeyboardClient client(port);
  constexpr int kPresses = 200;
  std::vector<int> codes;
  // Counts over all codes collected so far, as each hub.take() result is appended to codes.
  const auto counted = [&](int code) { return std::count(codes.begin(), codes.end(), code); };
  const auto collect = [&] {
    const auto more = hub.take();
    codes.insert(codes.end(), more.begin(), more.end());
  };
  // Runs unpaced beside the loop below. If an ASSERT there leaves the test early, the future's
  // destructor still waits for this thread to end.
  auto board = std::async(std::launch::async, [] {
    for (int i = 0; i < kPresses; ++i) {
      user_clb_handler(_OPERATION_KBD, 0x1000);
      user_clb_handler(_OPERATION_KBD, 0x0000);
    }
  });
  for (int i = 0; i < kPresses; ++i) {
    client.sendWord(0x0001);
    client.sendWord(0x0000);
    // Paced by arrival, so that the socket's buffer never overflows: UDP may drop, keys must not.
    ASSERT_TRUE(scripted_wait_until([&] {
      collect();
      return counted(0x0001) == i + 1;
    }));
  }
  // Board presses may be published after the loop's last collect, so the thread is awaited first
  // and the hub emptied once more.
  board.get();
  collect();
  EXPECT_EQ(counted(0x0001), kPresses);
  EXPECT_EQ(counted(0x1000), kPresses);
}

TEST_F(RemoteKeyboard, BothSourcesAtOnceKeepEveryPressWhole)
{
  // Words without a release, so that every word processed is also published and recorded.
  const std::vector<uint16_t> boardWords{KBD_BIT_PLAY, KBD_BIT_PLAY | KBD_BIT_FORWARD};
  // The two sources share no word, so each published word shows which source it came from.
  const std::vector<uint16_t> remoteWords{KBD_BIT_STOP, KBD_BIT_STOP | KBD_BIT_BACKWARD};
  // The key expected for each word: a single button gives its key, two buttons held together give
  // none.
  const std::map<uint16_t, int> keyOfWord{{KBD_BIT_PLAY, eScanPlay},
                                          {KBD_BIT_PLAY | KBD_BIT_FORWARD, eScanNone},
                                          {KBD_BIT_STOP, eScanStop},
                                          {KBD_BIT_STOP | KBD_BIT_BACKWARD, eScanNone}};
  constexpr int kRemoteWords = 300;
  constexpr int kBoardWords = 3000;
  // Declared before the board's future, so it is destroyed after that thread has ended, also when
  // an ASSERT returns early.
  cPublishedWords published(hooks, {boardWords[0], boardWords[1], remoteWords[0], remoteWords[1]});
  cRemoteKeyboardClient client(port);
  auto board = std::async(std::launch::async, [&boardWords] {
    for (int i = 0; i < kBoardWords; ++i) user_clb_handler(_OPERATION_KBD, boardWords[i % boardWords.size()]);
  });
  // Counts the remote words alone, as board words are published in between at their own pace.
  const auto remoteCount = [&] { return published.countOf(remoteWords[0]) + published.countOf(remoteWords[1]); };
  for (int i = 0; i < kRemoteWords; ++i) {
    client.sendWord(remoteWords[i % remoteWords.size()]);
    // Paced by arrival, so that the socket's buffer never overflows: UDP may drop, keys must not.
    ASSERT_TRUE(scripted_wait_until([&] { return remoteCount() == static_cast<size_t>(i + 1); }));
  }
  board.get();
  const std::vector<cPublishedWords::sEntry> entries = published.entries();
  // One entry for each word sent, 300 + 3000 = 3300; a lost or doubled word shows here before the
  // order is compared.
  ASSERT_EQ(entries.size(), static_cast<size_t>(kRemoteWords + kBoardWords));
  expect_presses_in_publication_order(entries, false, keyOfWord);
}

// Whether a fresh UDP socket can take the loopback port, i.e. nobody else holds it.
bool portIsFree(uint16_t port)
{
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The probe sets no reuse option, so the bind fails while another socket holds this address and
  // port.
  const bool free = bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return free;
}

TEST_F(RemoteKeyboard, StopEndsTheThreadAndReleasesThePortAndAStartAfterwardsWorks)
{
  EXPECT_FALSE(portIsFree(port));
  // Returns only once the receiving thread has ended.
  wince_kbd_stop();
  // A wait of 0 ms reads the present state: the stop has reset the published port.
  EXPECT_EQ(wince_kbd_bound_port(0), 0);
  EXPECT_TRUE(portIsFree(port));
  // A second stop finds no thread to join and returns at once.
  wince_kbd_stop();

  wince_kbd_init();
  const uint16_t again = wince_kbd_bound_port(10000);
  ASSERT_NE(again, 0);
  cRemoteKeyboardClient client(again);
  client.sendWord(0x0001);
  client.sendWord(0x0000);
  EXPECT_EQ(kbd_get_key(0, false), eScanPlay);
}

TEST(RemoteKeyboardBind, AFailedBindNamesTheAddressAndPortItWasGiven)
{
  // A port that a socket of this test holds, so that the remote keyboard cannot have it.
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in held{};
  // The port is left at 0, so the system picks a free one; getsockname then puts its number into
  // held.
  held.sin_family = AF_INET;
  held.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&held), sizeof held), 0);
  socklen_t length = sizeof held;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&held), &length), 0);
  const std::string heldPort = std::to_string(ntohs(held.sin_port));

  const struct {
    const char* name;
    std::string port;
    const char* address;  // null: the default loopback address
    std::string error;
  } cases[] = {
      {"port in use", heldPort, nullptr,
       "ERROR: Can't bind, error " + std::to_string(EADDRINUSE) + " (address 127.0.0.1, port " + heldPort + ")"},
      {"port out of range", "70000", nullptr,
       "ERROR: Can't bind, error " + std::to_string(EINVAL) + " (address 127.0.0.1, port 70000)"},
      {"address that does not parse", "0", "10.0.0.300",
       "ERROR: Can't bind, error " + std::to_string(EINVAL) + " (address 10.0.0.300, port 0)"},
  };
  for (const auto& c : cases) {
    setenv("VOCAMOR_REMOTE_KBD_PORT", c.port.c_str(), 1);
    if (c.address != nullptr) setenv("VOCAMOR_REMOTE_KBD_BIND", c.address, 1);
    std::string printed;
    {
      cCerrCapture capture;
      // The stop may follow at once: the thread looks at the stop signal only after a successful
      // bind, so the error is printed before it ends.
      wince_kbd_init();
      // Returns once the thread, which ends after the failed bind, has been joined.
      wince_kbd_stop();
      printed = capture.text();
    }
    // Otherwise the address that does not parse would stay set for later starts. The thread has
    // been joined, so nothing reads the environment during the change.
    unsetenv("VOCAMOR_REMOTE_KBD_BIND");
    EXPECT_NE(printed.find(c.error + "\n"), std::string::npos) << c.name << ": " << printed;
    EXPECT_EQ(printed.find("Bind OK"), std::string::npos) << c.name;
  }
  close(holder);
}

TEST(RemoteKeyboardPortFile, TheBoundPortIsWrittenForTheStarterAndAFailedBindWritesNone)
{
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/kbd_wince_port_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/remote_port";
  setenv("VOCAMOR_REMOTE_KBD_PORT_FILE", file.c_str(), 1);

  setenv("VOCAMOR_REMOTE_KBD_PORT", "0", 1);
  wince_kbd_init();
  const uint16_t port = wince_kbd_bound_port(10000);
  // The file is complete before the port is published, so it can be read at once.
  unsigned written = 0;
  // If the file cannot be opened, written stays 0 and differs from the port.
  std::ifstream(file) >> written;
  // Stops before the checks, since no fixture does it here.
  wince_kbd_stop();
  EXPECT_NE(port, 0);
  EXPECT_EQ(written, port);

  // Removes the first run's file, so that one found below could only come from the failed bind.
  std::filesystem::remove(file);
  setenv("VOCAMOR_REMOTE_KBD_PORT", "70000", 1);
  {
    cCerrCapture capture;
    wince_kbd_init();
    wince_kbd_stop();
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "a failed bind names no port";

  unsetenv("VOCAMOR_REMOTE_KBD_PORT_FILE");
  std::filesystem::remove_all(folder);
}

}  // namespace
