// A DAISY Online book as the content node fills it: the record the library storage stores
// (libref, content id, guid, author, name, playlist, size, title recording URL) and the
// book's description, which is only read aloud and never stored.
#pragma once

#include "storage/inetbooks/dbInternetBookStorage.h"

#include <string>

struct DaisyBookRecord : InetBookRecord {
  std::string annotation;  // UTF-8; empty when the library gave none
};
