// Strings and code pages: the program's 8-bit text is Windows-1251, databases and the network
// speak UTF-8, the system interface UTF-16, and foreign file names may be CP866. This header
// gathers the table group, the cu_ group, the case rules and the text-file reader.
#pragma once

#include "app/text/codepage_tables.h"
#include "app/text/cp1251_convert.h"
#include "app/text/cu_convert.h"
#include "app/text/text_case.h"
#include "app/text/text_file_reader.h"
