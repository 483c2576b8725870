// A device that joined "HomeNet" (WPA2 with AES, key "HomeKey42x") before: its row in the
// stored networks, which the simulated Wi-Fi module can then be told to show.
#pragma once

#include "tests/e2e/cVocamorProcess.h"

inline bool storeHomeNetwork(cVocamorProcess& vocamor)
{
  return vocamor.runSql(
      "CREATE TABLE IF NOT EXISTS [wifi_preffered] "
      "([cnt] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [ssid] CHAR(32) NOT NULL, "
      "[security] SMALLINT NULL, [encrypt] SMALLINT NULL, [key] CHAR(64) NOT NULL, "
      "[last_connected] INTEGER NULL);"
      "INSERT INTO [wifi_preffered] (ssid, security, encrypt, key, last_connected) "
      "VALUES ('HomeNet', 6, 3, 'HomeKey42x', 1);");
}
