// Paths inside a DAISY book. The book's files arrive as Windows-1251 device paths; references
// inside its XML (links, hrefs, clip sources) are UTF-8 and relative to the file that holds them.
#pragma once

#include <string>
#include <string_view>

// The folder of a file through its last "/" or "\", else through its last ":", else empty.
std::string daisy_folder_of(std::string_view path);

// The Windows-1251 form of a reference; false when a character has no Windows-1251 byte.
bool daisy_reference_to_cp1251(std::string_view utf8, std::string& cp1251);

// Whether a reference stays inside the folder of the file that holds it: not empty, not
// absolute ("/", "\", a drive or any scheme: no ":" at all) and without ".." components.
bool daisy_reference_is_confined(std::string_view reference);

// The key that identifies a SMIL file for matching links to clips: the device path with "\" as
// "/", "." and ".." components resolved and letters in lower case.
std::string daisy_smil_key(std::string_view devicePath);

enum eDaisyRead {
  eDaisyReadOk,
  eDaisyReadCannotOpen,
  eDaisyReadTooLarge,
};

// The largest XML file of a book that is read.
constexpr size_t DAISY_MAX_XML_BYTES = 64u << 20;

// Reads the whole regular file at a Windows-1251 device path into `bytes`, reusing its memory;
// on failure `bytes` holds nothing of use.
eDaisyRead daisy_read_file(const std::string& devicePath, std::string& bytes);
