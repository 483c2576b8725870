// Steps of the Bluetooth end-to-end tests: the simulated headset, waiting for what the
// simulator reports of the module and the codec, and pairing the headset from its NFC label.
#pragma once

#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace bt_steps {

inline const std::string kHeadset = "00:1A:7D:DA:71:13";
inline const std::string kLinked = "link=" + kHeadset;

// Waits until the simulator's answer to `command` holds `text`; the last answer otherwise.
inline std::string waitStatus(cVocamorProcess& vocamor, const std::string& command, const std::string& text)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (;;) {
    const std::string status = vocamor.control.command(command);
    if (status.find(text) != std::string::npos || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The same for the simulated module's status line.
inline std::string waitModule(cVocamorProcess& vocamor, const std::string& text)
{
  return waitStatus(vocamor, "bt status", text);
}

// The headset is switched on in reach of the module.
inline void headsetOn(cVocamorProcess& vocamor)
{
  ASSERT_EQ(vocamor.control.command("bt device add " + kHeadset + " Наушники"), "OK");
}

// Presents the headset's label and confirms the pairing; the link is up afterwards.
inline void pairFromLabel(cVocamorProcess& vocamor)
{
  ASSERT_EQ(vocamor.control.command("nfc bt " + kHeadset + " Наушники").substr(0, 2), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_BT_PAIRING"), "");
  ASSERT_NE(vocamor.spoken("Наушники"), "");
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken("MSGID_BTDEV_CONNECTED", std::chrono::seconds(60)), "");
  const std::string status = waitModule(vocamor, kLinked);
  ASSERT_NE(status.find(kLinked), std::string::npos) << status;
  ASSERT_EQ(vocamor.control.command("nfc remove").substr(0, 2), "OK");
}

}  // namespace bt_steps
