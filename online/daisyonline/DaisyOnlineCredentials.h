// The stored log-on of a DAISY Online library: the user name and password kept with the
// library's row of the runtime database, looked up by the library's server address.
#pragma once

#include <string>

class DaisyOnlineCredentials {
public:
  // Made on first use; it holds no state and lives to the end of the program.
  static DaisyOnlineCredentials& instance();

  // True with the user name and password of the library at `serverAddress` (compared in its
  // normalised form); false when none are stored, the outputs then unchanged.
  bool get(const std::string& serverAddress, std::string& userName, std::string& password) const;

private:
  DaisyOnlineCredentials() = default;
};
