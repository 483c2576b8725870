// The audio clips of one SMIL file of a DAISY book, in document order.
#pragma once

#include "txtextract/daisy/daisy_book.h"

#include <string>
#include <vector>

// Appends the clips of the SMIL file at a Windows-1251 device path to `clips`. False with the
// failure text (Windows-1251) when the file cannot be opened or is of a kind not read; a file
// of a supported kind always loads, even without clips. Malformed XML throws cDaisyXmlError.
// Clips whose times are unusable, whose source is empty or could reach outside the SMIL's
// folder are skipped.
bool LoadSmil(const std::string& smilPath, SmilClipList& clips, std::string& errorText);

// The same, reading the file into `readBuffer`, whose memory serves the next file of the book.
// With `targets`, a clip's anchors are only the ids that its file's links name there. With
// `refused`, the first source refused for reaching outside the folder is kept there, as written,
// unless it already holds one.
bool LoadSmil(const std::string& smilPath, SmilClipList& clips, std::string& errorText, std::string& readBuffer,
              const DaisyLinkTargets* targets = nullptr, std::string* refused = nullptr);

// False with the failure text when a book has no clip and a source was refused: the book is
// not merely without audio, its audio lies where it may not be read.
bool DaisyCheckRefusedAudio(const SmilClipList& clips, const std::string& refused, std::string& errorText);
