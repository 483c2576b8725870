// A DOCX whose main part inflates far beyond any real document (a deflate bomb, as a damaged
// or hostile file found on a card can be): the part is a stream of the same paragraph, packed
// once and repeated, so that gigabytes of inflated text cost a few megabytes of archive and
// no time to make. A part of 4 GiB or more is written in zip64 form, as zip tools do.
#pragma once

#include <cstdint>
#include <string>

// Writes the package at the host path; `inflatedBytes` is rounded up to whole mebibytes of
// paragraphs. False on a write failure.
bool write_inflating_docx(const std::string& hostPath, uint64_t inflatedBytes);
