// PLACEHOLDER until its owner fills it in.
#include "platform/iphlp/iphlpapi.h"
#include "platform/iphlp/winsock.h"

// Answers as for an empty adapter list, whatever was set before, and leaves the buffer and *size
// untouched.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO*, ULONG*) { return ERROR_NO_DATA; }
void iphlp_set_adapter(const std::string&, const std::string&, const std::string&) {}
bool iphlp_remove_adapter(const std::string&) { return false; }
void iphlp_reset() {}
int WSAStartup(WORD, WSADATA*) { return 0; }
int WSACleanup() { return 0; }
int WSAGetLastError() { return 0; }
int WSAIoctl(SOCKET, DWORD, void*, DWORD, void*, DWORD, DWORD*, WSAOVERLAPPED*, void*) { return SOCKET_ERROR; }
int closesocket(SOCKET) { return 0; }
