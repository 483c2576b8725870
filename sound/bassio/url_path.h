// Tells URLs from device paths: the play functions take either in the same argument.
#pragma once

// True when the text begins with "http://" or "https://" in any letter case.
bool IsUrlPath(const char* text);
bool IsUrlPath(const wchar_t* text);
