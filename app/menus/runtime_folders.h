// The RUNTIME folder tree on the internal card that the program's logs, caches, offline books
// and recordings live in; made once at start-up.
#pragma once

// Creates "/Internal Card/RUNTIME" and its subfolders where missing; failures go to the log
// only (start-up checks the folders afterwards).
void createRuntimeFolders();
