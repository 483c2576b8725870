// Collects what is written to std::cerr while it lives (the console text stream of the
// conversions and the debugger-console stand-in).
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class cCerrCapture {
public:
  cCerrCapture() : m_previous(std::cerr.rdbuf(m_captured.rdbuf())) {}
  ~cCerrCapture() { std::cerr.rdbuf(m_previous); }
  cCerrCapture(const cCerrCapture&) = delete;
  cCerrCapture& operator=(const cCerrCapture&) = delete;

  std::string text() const { return m_captured.str(); }

private:
  std::ostringstream m_captured;
  std::streambuf* m_previous;
};
