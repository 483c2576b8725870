// Small file steps the service actions share: whether a path is missing, and a quiet delete of
// a file that may not be there.
#pragma once

// Whether nothing exists at the device path (the attribute query fails with "file" or "path
// not found").
bool service_path_missing(const char* path);

// Deletes the file when it exists; failures are logged, never spoken. True when it is gone.
bool service_delete_if_present(const char* path);
