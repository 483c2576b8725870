// The programming run of the simulated ESP8266: what the firmware key in the registry asks
// for, checked the way the module's loader checks it.
#pragma once

#include <cstdint>
#include <string>

struct sEspFlashPlan {
  bool ok = false;
  uint32_t target = 0;   // "TargetVersion"
  std::string error;     // why the run fails when not ok
};

// Whether "ForceUpdate" in the firmware key is a nonzero 32-bit value.
bool esp_flash_forced();

// Reads "TargetVersion" and the four images with their MD5 sums ("Boot", "User1",
// "InitData", "Blank" and "...Md5"), image paths being device paths, and checks each sum.
sEspFlashPlan esp_flash_plan();

// Records the run's progress as the driver does: "FlashState" and "FlashError".
void esp_flash_record(uint32_t state, const std::string& error);
