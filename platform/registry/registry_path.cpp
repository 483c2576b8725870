/*
 * Builds and normalises key paths: a root handle is looked up in a table for its name, and
 * components are appended one by one.
 */
#include "platform/registry/registry_path.h"

#include "platform/registry/registry_text.h"

namespace regpath {

namespace {

struct Root {
  HKEY handle;
  const wchar_t* name;
};

const Root kRoots[] = {
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
};

}  // namespace

std::wstring ofRoot(HKEY root)
{
  for (const Root& r : kRoots) {
    if (r.handle == root) return r.name;
  }
  return {};
}

std::wstring join(std::wstring path, const wchar_t* subKey)
{
  if (subKey == nullptr) return path;
  const std::wstring_view rest(subKey);
  size_t start = 0;
  // `start` ends at size + 1, which stops the loop. "\A\\B\" below "R" gives "R\A\B".
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring_view::npos) end = rest.size();
    if (end > start) {
      if (!path.empty()) path += L'\\';
      path.append(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  return path;
}

std::wstring canonical(std::wstring_view path)
{
  const std::wstring_view first = path.substr(0, path.find(L'\\'));
  const std::wstring folded = regtext::fold(first);
  for (const Root& r : kRoots) {
    // The folded text is compared with the table directly, so the names there have to be upper
    // case. "hkey_local_machine\Software\" becomes "HKEY_LOCAL_MACHINE\Software".
    if (folded == r.name) {
      const std::wstring rest(path.substr(first.size()));
      return join(r.name, rest.c_str());
    }
  }
  return {};
}

}  // namespace regpath
