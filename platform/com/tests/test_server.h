// The tests' in-process server: one class offering an adder, registered from a table.
#pragma once

#include "platform/com/com.h"

inline constexpr CLSID CLSID_ComTestAdder = {0x5F0E2C41, 0x8A3B, 0x4C7D,
                                            {0x9E, 0x12, 0x6B, 0x3A, 0x70, 0xC4, 0x15, 0xD8}};
inline constexpr IID IID_IComTestAdder = {0x5F0E2C42, 0x8A3B, 0x4C7D,
                                          {0x9E, 0x12, 0x6B, 0x3A, 0x70, 0xC4, 0x15, 0xD8}};

struct IComTestAdder : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Add(long a, long b, long* sum) = 0;
};

// Text forms of the identifiers as the registration table writes them.
#define COM_TEST_CLSID L"{5F0E2C41-8A3B-4C7D-9E12-6B3A70C415D8}"
#define COM_TEST_TYPELIB L"{5F0E2C43-8A3B-4C7D-9E12-6B3A70C415D8}"
