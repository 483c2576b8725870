#include "online/daisyonline/DaisyOnlineCredentials.h"

#include "storage/kvradb/cDbStorage.h"

DaisyOnlineCredentials& DaisyOnlineCredentials::instance()
{
  // Stateless and trivially destroyed: a library root deleted late in the program may still ask.
  static DaisyOnlineCredentials provider;
  return provider;
}

bool DaisyOnlineCredentials::get(const std::string& serverAddress, std::string& userName,
                                 std::string& password) const
{
  std::string user;
  std::string secret;
  if (!cDbStorageRtm::getInstance()->getDaisyOnlineCredentials(serverAddress, user, secret)) return false;
  userName = user;
  password = secret;
  return true;
}
