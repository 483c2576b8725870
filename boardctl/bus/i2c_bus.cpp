// Arbitration of the shared I2C bus over the named mutex, and the owner record.
#include "boardctl/bus/i2c_bus.h"

#include "boardctl/log/boardlog.h"
#include "platform/board/bus/i2c_driver.h"
#include "platform/wince/wince.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

HANDLE g_hI2CBusLockMutex = nullptr;
// Read by any thread (a close compares it with its own id); written only by the holder.
std::atomic<DWORD> g_BusOwnerTid{0};

// Touched only by the thread that holds the bus mutex.
HANDLE g_hI2C = INVALID_HANDLE_VALUE;
unsigned g_openDepth = 0;

// The diagnostic part of the owner record; a waiting thread reads it for its warning.
struct sOwnerRecord {
  std::mutex lock;
  std::string callerName;
  unsigned callerLine = 0;
  int chip = eI2CChipNone;
};

sOwnerRecord& ownerRecord()
{
  static sOwnerRecord record;
  return record;
}

void recordCaller(const char* callerName, unsigned callerLine, int chip)
{
  sOwnerRecord& record = ownerRecord();
  std::lock_guard<std::mutex> guard(record.lock);
  record.callerName = callerName != nullptr ? callerName : "";
  record.callerLine = callerLine;
  record.chip = chip;
}

void clearCaller()
{
  recordCaller("", 0, eI2CChipNone);
}

std::string describeOwner()
{
  sOwnerRecord& record = ownerRecord();
  std::lock_guard<std::mutex> guard(record.lock);
  return std::string(i2c_chip_name(record.chip)) + " " + record.callerName + ":" +
         std::to_string(record.callerLine);
}

// Undoes a failed open or an abandoned owner's state: the bus goes back free.
HANDLE failOpen()
{
  if (g_hI2C != INVALID_HANDLE_VALUE) CloseHandle(g_hI2C);
  g_hI2C = INVALID_HANDLE_VALUE;
  g_openDepth = 0;
  g_BusOwnerTid = 0;
  clearCaller();
  ReleaseMutex(g_hI2CBusLockMutex);
  return INVALID_HANDLE_VALUE;
}

// Opens "I2C1:" in master mode at the clock; false (logged) on any driver failure.
bool openDriver(const char* name, DWORD clockRate)
{
  g_hI2C = CreateFile(L"I2C1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (g_hI2C == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "%s: CreateFile(%s,...) failed, GetLsatError(): %u", name, "I2C1:",
         static_cast<unsigned>(GetLastError()));
    return false;
  }
  DWORD returned = 0;
  if (!DeviceIoControl(g_hI2C, I2C_IOCTL_SET_MASTER_MODE, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "%s: Set master mode for I2C failed! GetLsatError(): %u", name,
         static_cast<unsigned>(GetLastError()));
    return false;
  }
  // The driver takes a 16-bit clock value: only the low half of the caller's word is passed.
  DWORD clock = clockRate;
  if (!DeviceIoControl(g_hI2C, I2C_IOCTL_SET_CLOCK_RATE, &clock, 2, nullptr, 0, &returned, nullptr)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "%s: Set clock rate %u for I2C failed! GetLsatError(): %u", name,
         static_cast<unsigned>(clockRate), static_cast<unsigned>(GetLastError()));
    return false;
  }
  return true;
}

// Waits for the bus mutex: warns after the first bound, gives up after the second.
DWORD waitForBus(const char* name, int chip, DWORD clockRate, const char* callerName, unsigned callerLine)
{
  DWORD wr = WaitForSingleObject(g_hI2CBusLockMutex, I2C_BUS_WARN_MS);
  if (wr != WAIT_TIMEOUT) return wr;
  BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_I2C,
       "%s: bus busy for %u ms, forChip: %s. Caller %s:%u, clock %u; held by %s", name,
       static_cast<unsigned>(I2C_BUS_WARN_MS), i2c_chip_name(chip), callerName, callerLine,
       static_cast<unsigned>(clockRate), describeOwner().c_str());
  // A hung owner must not hang every driver thread behind it.
  wr = WaitForSingleObject(g_hI2CBusLockMutex, I2C_BUS_GIVE_UP_MS);
  BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_I2C, "WaitForSingleObject(g_hI2CBusLockMutex, INFINITE) finished, wr = %u",
       static_cast<unsigned>(wr));
  if (wr == WAIT_TIMEOUT) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "%s: bus still busy after %u ms more, giving up. forChip: %s. Caller %s:%u",
         name, static_cast<unsigned>(I2C_BUS_GIVE_UP_MS), i2c_chip_name(chip), callerName, callerLine);
  }
  return wr;
}

} // namespace

bool I2CBusLockInit()
{
  if (g_hI2CBusLockMutex == nullptr) g_hI2CBusLockMutex = CreateMutex(nullptr, FALSE, L"SOFTWARE/VOCAMOR/I2C");
  return g_hI2CBusLockMutex != nullptr;
}

void I2CBusLockDeinit()
{
  if (g_hI2CBusLockMutex != nullptr) CloseHandle(g_hI2CBusLockMutex);
  g_hI2CBusLockMutex = nullptr;
}

const char* i2c_chip_name(int chip)
{
  static const char* const kNames[] = {"Nether", "Audio MAX", "Bat control", "FM", "NFC"};
  if (chip < 0 || chip >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "?";
  return kNames[chip];
}

HANDLE i2c_bus_open(int chip, DWORD clockRate, const char* callerName, unsigned callerLine)
{
  static const char* const kName = "i2c_bus_open";
  if (g_hI2CBusLockMutex == nullptr) return INVALID_HANDLE_VALUE;
  if (callerName == nullptr) callerName = "";

  const DWORD wr = waitForBus(kName, chip, clockRate, callerName, callerLine);
  if (wr == WAIT_ABANDONED) {
    // The owner ended holding the bus; its handle is stale and its clock may be another's.
    failOpen();
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "%s: ABANDONED!", kName);
    return INVALID_HANDLE_VALUE;
  }
  if (wr != WAIT_OBJECT_0) {
    if (wr != WAIT_TIMEOUT) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "%s: GetLastError(): %u", kName, static_cast<unsigned>(GetLastError()));
    }
    return INVALID_HANDLE_VALUE;
  }

  g_BusOwnerTid = GetCurrentThreadId();
  if (g_openDepth == 0) {
    if (!openDriver(kName, clockRate)) return failOpen();
  } else {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_I2C, "%s: OOPS! I2C is open already. Nevertheless we return SUCCESS", kName);
  }
  ++g_openDepth;
  recordCaller(callerName, callerLine, chip);
  return g_hI2C;
}

void i2c_bus_close(int chip, const char* callerName, unsigned callerLine)
{
  if (g_BusOwnerTid != GetCurrentThreadId()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "g_BusOwnerTid != GetCurrentThreadId(), forChip: %s. Caller %s:%u",
         i2c_chip_name(chip), callerName != nullptr ? callerName : "", callerLine);
    return;
  }
  // An inner close of a nested open leaves the outer user's handle open.
  if (--g_openDepth == 0) {
    CloseHandle(g_hI2C);
    g_hI2C = INVALID_HANDLE_VALUE;
    clearCaller();
    g_BusOwnerTid = 0;
  }
  ReleaseMutex(g_hI2CBusLockMutex);
}
