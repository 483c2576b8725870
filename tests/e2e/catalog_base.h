// Points the program's catalogue service at a base of the test's choice (a fake server, or a
// closed local port so that no test ever reaches out) through the device's registry file.
#pragma once

#include "tests/e2e/cVocamorProcess.h"

#include <string>

// Sets one row of the service address table by its registry value name ("LinkProxyBase").
inline void setServiceBase(cVocamorProcess& vocamor, const std::string& valueName, const std::string& base)
{
  const std::string file = "/Windows/registry.ini";
  std::string text = vocamor.root.exists(file) ? vocamor.root.readFile(file) : std::string();
  if (!text.empty() && text.back() != '\n') text += "\n";
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VOCAMOR\\Services]\n" + valueName + " = sz:\"" + base + "\"\n";
  vocamor.root.makeDir("/Windows");
  vocamor.root.writeFile(file, text);
}

inline void setCatalogBase(cVocamorProcess& vocamor, const std::string& base)
{
  setServiceBase(vocamor, "CatalogBase", base);
}
