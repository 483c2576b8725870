// Whether a failed file operation failed because its medium is gone (the card pulled out):
// the path is matched against the media roots table and its medium's root folder is searched.
#pragma once

// Call after a failed operation on `path`: true when the path lies on no known medium, or
// its medium's root folder no longer exists (then "no external card" is spoken as the mode
// allows). The thread's last error is left as it was.
bool io_media_missing(const char* path, int reportMode);
