// The two conversions behind ConvertDaisy2BIN; arguments and result as the export's. Each calls
// the host's start at most once and its stop exactly once for every start.
#pragma once

// DAISY 3: the package file `source`, the NCX it names and the SMIL files of its spine.
int ConvertDaisy3(const char* source, const char* destination, char* errorText, int errorSize);

// DAISY 2.02: the NCC file `source` and the SMIL files it links to. An NCC that cannot be
// opened fails at once, before the host hears of the conversion.
int ConvertDaisy202(const char* source, const char* destination, char* errorText, int errorSize);
