// A second process for the registry tests: sets or reads one value under HKEY_LOCAL_MACHINE on
// the device root named by VOCAMOR_ROOT, and prints what it read.
//   registry_probe set-dword <key> <name> <number>
//   registry_probe set-sz <key> <name> <utf-8 text>
//   registry_probe get <key> <name>        prints "dword:<number>", "sz:<utf-8 text>" or "error:<code>"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/registry/tests/registry_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int printValue(const std::wstring& key, const std::wstring& name)
{
  DWORD type = 0;
  std::vector<BYTE> data;
  const LONG result = regtest::getValue(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), type, data);
  if (result != ERROR_SUCCESS) {
    std::printf("error:%d\n", static_cast<int>(result));
  } else if (type == REG_DWORD) {
    std::printf("dword:%u\n", regtest::getDword(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), 0));
  } else {
    const std::wstring text = regtest::getString(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str());
    std::printf("sz:%s\n", regtext::toUtf8(text).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 4) return 2;
  const std::string command = argv[1];
  const std::wstring key = regtext::fromUtf8(argv[2]);
  const std::wstring name = regtext::fromUtf8(argv[3]);
  if (command == "get") return printValue(key, name);
  if (argc < 5) return 2;
  LONG result = ERROR_INVALID_PARAMETER;
  if (command == "set-dword") {
    result = regtest::setDword(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(),
                               static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0)));
  } else if (command == "set-sz") {
    result = regtest::setString(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), regtext::fromUtf8(argv[4]));
  }
  return result == ERROR_SUCCESS ? 0 : 1;
}
