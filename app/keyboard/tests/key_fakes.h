// Test doubles of the key path's neighbours: a board bridge that answers from settable values
// and records the requests, and hooks that record every upward call in one ordered journal.
#pragma once

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cKeyWorker.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/kbd.h"
#include "keyhub/btnhub.h"
#include "testsupport/cScriptedKeys.h"

#include <algorithm>
#include <atomic>
#include <future>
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
