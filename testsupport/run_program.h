// Runs a tool (ffmpeg, mostly) from a test fixture and waits for it.
#pragma once

#include <string>
#include <vector>

// Whether `arguments` (the program, found on the PATH, and its arguments) ran and exited 0.
bool runProgram(const std::vector<std::string>& arguments);
