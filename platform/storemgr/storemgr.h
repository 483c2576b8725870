// The storage manager and device manager of the device's system as boardctl calls them: the
// search of devices by legacy name ("DSK*"), stores with their storage profile, partitions
// with their volume names, folder searches and the file information that names a file's
// volume. The stores are those the board simulator (cSimStorage) has attached.
#pragma once

#include "platform/wince/devices.h"
#include "platform/wince/wintypes.h"

constexpr DWORD MAX_PATH = 260;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;

// The class of store arrivals and departures in device notifications.
inline constexpr GUID STORE_MOUNT_GUID = {
    0xC1115848, 0x46FD, 0x4976, {0xBD, 0xE9, 0xD7, 0x94, 0x48, 0x45, 0x70, 0x04}};

// A partition is mounted as a volume.
constexpr DWORD PARTITION_ATTRIBUTE_MOUNTED = 0x10;

enum DeviceSearchType { DeviceSearchByLegacyName = 0 };

struct DEVMGR_DEVICE_INFORMATION {
  DWORD dwSize;
  WCHAR szLegacyName[16];  // such as "DSK1:" or "DSK10:"
  WCHAR szDeviceKey[MAX_PATH];
};

struct STOREINFO {
  DWORD cbSize;
  WCHAR szDeviceName[16];
  WCHAR szStoreName[32];
  WCHAR szProfile[32];
  DWORD dwPartitionCount;
  DWORD dwMountCount;
};

struct PARTINFO {
  DWORD cbSize;
  WCHAR szPartitionName[32];
  WCHAR szFileSys[32];
  WCHAR szVolumeName[MAX_PATH];
  DWORD dwAttributes;
};

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  WCHAR cFileName[MAX_PATH];
};

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
};

// The first device whose legacy name matches the pattern ('*' and '?' wildcards, case
// ignored): a search handle, or INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES (none) or
// ERROR_INVALID_PARAMETER. The disks of the store table come first, in name order, then the
// other registered stream devices ("ESP2:", "GPI1:" ...) in name order; each name once.
HANDLE FindFirstDevice(DeviceSearchType type, LPCVOID searchParam, DEVMGR_DEVICE_INFORMATION* info);

// The next matching device; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextDevice(HANDLE search, DEVMGR_DEVICE_INFORMATION* info);

// Ends a device, partition or file search.
BOOL FindClose(HANDLE search);

// Opens the store of a disk device ("DSK1:"); INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// when no store has that device, or the error the simulator was told to give. Close it with
// CloseHandle.
HANDLE OpenStore(LPCWSTR deviceName);

// The store's information as it is now; FALSE with ERROR_NOT_READY when the store left.
BOOL GetStoreInfo(HANDLE store, STOREINFO* info);

// The store's first partition: a search handle, or INVALID_HANDLE_VALUE with
// ERROR_NO_MORE_FILES when it has none.
HANDLE FindFirstPartition(HANDLE store, PARTINFO* info);

// The next partition; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextPartition(HANDLE search, PARTINFO* info);

// The first entry of a folder that matches the last component of the device path (such as
// "\USB Disk\*"), entries in name order, "." and ".." left out: a search handle, or
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFile(LPCWSTR pattern, WIN32_FIND_DATA* data);

// The next matching entry; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA* data);

// Opens the file or folder at the device path, reads its information and closes it again,
// the one use the program makes of a file handle's information. The volume serial number is
// that of the store whose volume holds the path (0 on the internal card). FALSE with
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND for a path that would climb above the device
// root, or the error the simulator was told to give.
BOOL GetFileInformationByPath(LPCWSTR path, BY_HANDLE_FILE_INFORMATION* info);
