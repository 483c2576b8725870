// Test doubles of the key path's neighbours: a board bridge that answers from settable values
// and records the requests, and hooks that record every upward call in one ordered journal.
#pragma once

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cKeyWorker.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/kbd.h"
#include "keyhub/btnhub.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Waits until the key worker has run every job posted before this call (it runs them in order).
inline void drain_key_worker()
{
  std::promise<void> done;
  cKeyWorker::getInstance().post([&done] { done.set_value(); });
  done.get_future().wait();
}

// An ordered, thread-safe list of what happened ("pause 0x1234", "volume 4").
class cJournal {
public:
  void add(std::string entry)
  {
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const
  {
    std::lock_guard guard(m_lock);
    return m_entries;
  }
  size_t count(const std::string& entry) const
  {
    std::lock_guard guard(m_lock);
    return static_cast<size_t>(std::count(m_entries.begin(), m_entries.end(), entry));
  }
  void clear()
  {
    std::lock_guard guard(m_lock);
    m_entries.clear();
  }

private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_entries;
};

class cFakeBoard final : public cBoardBridge {
public:
  explicit cFakeBoard(cJournal& journal) : m_journal(journal) { board_bridge_install(this); }
  ~cFakeBoard() override { board_bridge_install(nullptr); }

  std::atomic<int> kind{0};
  std::atomic<DWORD> status{0};
  std::atomic<bool> phones{false};
  std::atomic<bool> lineIn{false};
  std::atomic<int> statusReads{0};

  int boardKind() override { return kind.load(); }
  bool userSetled(bool on) override
  {
    m_journal.add(on ? "led on" : "led off");
    return true;
  }
  bool audioIsPhoneJack() override { return phones.load(); }
  bool audioIsLineInJack() override { return lineIn.load(); }
  bool audioSelectOutput(int output, bool flag) override
  {
    m_journal.add("output " + std::to_string(output) + (flag ? " 1" : " 0"));
    return true;
  }
  void UpdateVolumeRegisters() override { m_journal.add("volume registers"); }
  DWORD* powerGetstatus(DWORD* word) override
  {
    *word = status.load();
    statusReads.fetch_add(1);
    return word;
  }
  bool powerSleep() override
  {
    m_journal.add("sleep");
    return true;
  }
  bool powerOff() override
  {
    m_journal.add("power off");
    return true;
  }

private:
  cJournal& m_journal;
};

// Installs hooks that journal every call; the volume lives here.
class cFakeKeyHooks {
public:
  explicit cFakeKeyHooks(cJournal& journal) : m_journal(journal)
  {
    KeyboardHooks hooks;
    hooks.requestKeyClick = [this] { clicks.fetch_add(1); };
    hooks.currentVolume = [this] { return volume.load(); };
    hooks.setVolume = [this](unsigned value) {
      volume.store(value);
      m_journal.add("volume " + std::to_string(value));
    };
    hooks.speedKey = [this](int delta) { m_journal.add("speed " + std::to_string(delta)); };
    hooks.pauseStream = [this](DWORD stream) { m_journal.add("pause " + std::to_string(stream)); };
    hooks.resumeStream = [this](DWORD stream) { m_journal.add("resume " + std::to_string(stream)); };
    hooks.pushEventContext = [this] { m_journal.add("push context"); };
    hooks.popEventContext = [this] { m_journal.add("pop context"); };
    hooks.sayPercent = [this](int percent) { m_journal.add("percent " + std::to_string(percent)); };
    hooks.applyEqualiser = [this] { m_journal.add("equaliser"); };
    hooks.bluetoothState = [this] { return btState.load(); };
    hooks.bluetoothStateName = [](int state) { return "state" + std::to_string(state); };
    hooks.bluetoothAudioOff = [this] {
      btOffThread.store(std::this_thread::get_id());
      m_journal.add("bt audio off");
    };
    hooks.wifiEvent = [this](int data) { m_journal.add("wifi " + std::to_string(data)); };
    hooks.wifiModulePowered = [this] { return wifiPowered.load(); };
    hooks.otkCardMode = [this] { return otkMode.load(); };
    hooks.ringAlarm = [this](int flag) { m_journal.add("alarm " + std::to_string(flag)); };
    hooks.waitConfirm = [this] { return confirm.load(); };
    hooks.flushLog = [this] { flushes.fetch_add(1); };
    m_previous = keyboard_hooks_install(std::move(hooks));
  }
  // Jobs still queued on the key worker call these hooks; let them finish first.
  ~cFakeKeyHooks()
  {
    drain_key_worker();
    keyboard_hooks_install(std::move(m_previous));
  }
  cFakeKeyHooks(const cFakeKeyHooks&) = delete;
  cFakeKeyHooks& operator=(const cFakeKeyHooks&) = delete;

  std::atomic<unsigned> volume{10};
  std::atomic<int> clicks{0};
  std::atomic<int> btState{0};
  std::atomic<bool> wifiPowered{false};
  std::atomic<int> otkMode{0};
  std::atomic<bool> confirm{false};
  std::atomic<int> flushes{0};
  std::atomic<std::thread::id> btOffThread{};

private:
  cJournal& m_journal;
  KeyboardHooks m_previous;
};

// A btnhub subscription of the calling thread that collects the codes it receives.
class cHubListener {
public:
  explicit cHubListener(std::vector<int> codes)
  {
    codes.push_back(0);
    m_id = btnhub_subscribe(codes.data(), nullptr, nullptr);
  }
  ~cHubListener() { btnhub_unsubscribe(m_id); }
  cHubListener(const cHubListener&) = delete;
  cHubListener& operator=(const cHubListener&) = delete;

  // Every code queued so far, oldest first; the queue is emptied.
  std::vector<int> take()
  {
    std::vector<int> codes;
    for (int code = btnhub_poll(m_id, 1); code != 0; code = btnhub_poll(m_id, 1)) codes.push_back(code);
    return codes;
  }

private:
  HANDLE m_id = nullptr;
};

// Records, for every word published through btnhub, what the key path had derived from it at
// that moment: the key clicks requested so far, the key taken from the mailbox, the held key
// code and the keyboard-help word taken from g_kbd_help_key. The words arrive in the order the
// key path processed them, so the expected presses follow from the record alone.
class cPublishedWords {
public:
  struct sEntry {
    uint16_t word = 0;
    int clicks = 0;
    int mailboxKey = 0;
    int heldKey = 0;
    uint16_t helpKey = 0;
  };

  cPublishedWords(const cFakeKeyHooks& hooks, std::vector<int> words) : m_hooks(hooks)
  {
    words.push_back(0);
    m_id = btnhub_subscribe(words.data(), &cPublishedWords::onCode, this);
  }
  ~cPublishedWords() { btnhub_unsubscribe(m_id); }
  cPublishedWords(const cPublishedWords&) = delete;
  cPublishedWords& operator=(const cPublishedWords&) = delete;

  std::vector<sEntry> entries() const
  {
    std::lock_guard guard(m_lock);
    return m_entries;
  }
  size_t count() const
  {
    std::lock_guard guard(m_lock);
    return m_entries.size();
  }
  size_t countOf(uint16_t word) const
  {
    std::lock_guard guard(m_lock);
    return static_cast<size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [word](const sEntry& entry) { return entry.word == word; }));
  }

private:
  static void onCode(int code, void* user)
  {
    auto* self = static_cast<cPublishedWords*>(user);
    sEntry entry{static_cast<uint16_t>(code), self->m_hooks.clicks.load(), g_KeyToSent.exchange(eScanNone),
                 kbd_held_key(), g_kbd_help_key.exchange(0)};
    std::lock_guard guard(self->m_lock);
    self->m_entries.push_back(entry);
  }

  const cFakeKeyHooks& m_hooks;
  HANDLE m_id = nullptr;
  mutable std::mutex m_lock;
  std::vector<sEntry> m_entries;
};

// Checks every recorded word against the one recorded before it: a press (a bit the previous
// word lacked) requests exactly one key click, or, with keyboard help active, is the help word;
// the key code of each word reaches the mailbox and the held key code exactly once.
inline void expect_presses_in_publication_order(const std::vector<cPublishedWords::sEntry>& entries, bool helpActive,
                                                const std::map<uint16_t, int>& keyOfWord)
{
  uint16_t previous = 0;
  int presses = 0;
  for (size_t index = 0; index < entries.size(); ++index) {
    const cPublishedWords::sEntry& entry = entries[index];
    const bool press = (entry.word & ~previous) != 0;
    const uint16_t previousWord = previous;
    previous = entry.word;
    if (press && !helpActive) ++presses;
    const int key = helpActive ? eScanNone : keyOfWord.at(entry.word);
    const uint16_t helpKey = helpActive && press ? entry.word : 0;
    if (entry.clicks != presses || entry.mailboxKey != key || entry.heldKey != key || entry.helpKey != helpKey) {
      ADD_FAILURE() << "word " << index << " (0x" << std::hex << entry.word << " after 0x" << previousWord
                    << std::dec << "): clicks " << entry.clicks << " expected " << presses << ", mailbox "
                    << entry.mailboxKey << " held " << entry.heldKey << " expected " << key << ", help word 0x"
                    << std::hex << entry.helpKey << " expected 0x" << helpKey;
      return;
    }
  }
}
