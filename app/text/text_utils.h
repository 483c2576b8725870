// The small helpers of the whole program: formatting into strings, string handling, paths,
// the program's string type and the debugger-console output.
#pragma once

#include "app/text/debug_output.h"
#include "app/text/mystring.h"
#include "app/text/text_format.h"
#include "app/text/text_paths.h"
#include "app/text/text_strings.h"
