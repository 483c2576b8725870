// Files that must outlive a power cut. The kernel keeps written data and renames in memory
// for up to half a minute; a file the user has been told is done (a recording, a download,
// an export, a voice label) has its bytes, then the folder entry naming it, on the medium
// first. One home for "sync the file, rename, sync its folder".
#pragma once

#include <functional>
#include <string>

// Writes an open host file's data and size to the medium (fsync); false with the thread's
// last error set. `hostPath` names it for the log and the sync observer.
bool io_sync_host_fd(int fd, const std::string& hostPath);

// Writes a host folder's entries (names created, renamed or removed in it) to the medium.
bool io_sync_host_folder(const std::string& hostFolder);

// Syncs the folder that holds `hostPath` after a name in it was made or changed. A failure is
// logged for `function` and not returned: the file is in place, only a power cut may still
// take its name.
void io_sync_host_parent(const std::string& hostPath, const char* function);

// The same for a file or a folder at a Windows-1251 device path.
bool io_sync_file(const std::string& path);
bool io_sync_folder(const std::string& folder);

// Puts a finished file in place so that it is there after a power cut once this returns:
// syncs `source`, renames it to `target` (an existing target is refused unless `replace`,
// and then replaced in one step) and syncs the target's folder and, when another, the
// source's. A move to another medium copies, syncs the copy and removes the source.
// 1 on success, else the class of the failure, reported as MoveFileA in `reportMode` (an
// io_errors mode; logged too); the source is then where it was.
int move_file_durable(const std::string& source, const std::string& target, bool replace, int reportMode = 0);

// Writes a new file at a host path so that the name holds the old file or the whole new one,
// also after a power cut: `fill` writes the content into a new file beside the target (the
// descriptor it is given; false with the last error set when it fails), which is synced,
// given the target's name (an existing target is FILE_EXISTS unless `replace`) and its folder
// synced. False with the thread's last error set; a failure leaves nothing of the new file.
bool io_write_host_file_durable(const std::string& hostTarget, bool replace, const std::function<bool(int fd)>& fill);

// Renames a host file unless the target exists (-1 and EEXIST then); 0 or -1 with errno set,
// as rename does.
int io_rename_host_no_replace(const std::string& hostSource, const std::string& hostTarget);

// Called after every successful sync through this layer (FlushFileBuffers included) with the
// host path and whether it was a folder; null for none. For tests that check a file is on
// the medium before the user hears it is done. The observer may be called on any thread.
using IoSyncObserver = void (*)(const std::string& hostPath, bool folder);
IoSyncObserver io_set_sync_observer(IoSyncObserver observer);

// Reports a sync to the observer; for the layer's own sync calls.
void io_notify_synced(const std::string& hostPath, bool folder);
