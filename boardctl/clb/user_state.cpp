#include "boardctl/clb/user_state.h"

#include "boardctl/log/boardlog.h"

std::atomic<bool> g_bInitialized{false};
std::atomic<bool> g_bDeinit{false};
std::atomic<USER_CLB> g_userClb{nullptr};
std::atomic<HANDLE> hUserMutex{nullptr};
std::atomic<HANDLE> hSTM32RcvEvent{nullptr};
std::atomic<bool> g_bSleep{false};
std::atomic<HANDLE> hSleepExitEvent{nullptr};
std::atomic<uint16_t> g_stm32PowerByte{0};

bool board_refused(const char* prefix, const char* name, const char* text)
{
  if (g_bInitialized) return false;
  BLOG(LOG_LEVEL_ERROR, prefix, text, name);
  return true;
}
