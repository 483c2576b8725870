// The common edge of the DAISY conversions: nothing thrown inside leaves the library, and a
// failure's text reaches the caller's buffer.
#pragma once

#include <functional>
#include <string>

// Runs `body`, which returns true when the navigation file was written and otherwise may leave
// a failure text. An exception becomes the text "Исключение в функции конверт дейзи ту бин. "
// with the exception's own text. Returns 1 on success; on failure 0, with the text, when there
// is one, copied to the buffer.
int daisy_run_conversion(const std::function<bool(std::string& errorText)>& body, char* errorBuffer, int errorSize);
