// What the device's network code uses of Winsock beyond the host's sockets: start-up and
// clean-up, the per-thread last error, and the address-list change request, whose event is set
// once at the next change of the IP helper's adapter list (iphlpapi.h). Sockets themselves are
// the host's (socket(), with closesocket() closing them).
#pragma once

#include "platform/wince/wintypes.h"

#include <sys/socket.h>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int WSA_IO_PENDING = 997;
constexpr int WSAEINVAL = 10022;
constexpr int WSANOTINITIALISED = 10093;
constexpr DWORD SIO_ADDRESS_LIST_CHANGE = 0x28000017;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

struct WSAOVERLAPPED {
  DWORD Internal;
  DWORD InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};

// 0 on success (versions up to 2.2); counts the callers so each WSACleanup undoes one.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

// SIO_ADDRESS_LIST_CHANGE with an overlapped record: SOCKET_ERROR with WSA_IO_PENDING, and
// the record's event (a platform/wince event) is set at the next adapter-list change. Without
// an overlapped record the call waits for that change. Other codes: SOCKET_ERROR, WSAEINVAL.
int WSAIoctl(SOCKET socket, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
             WSAOVERLAPPED* overlapped, void* completion);

// Closes the host socket and drops its pending change request.
int closesocket(SOCKET socket);
