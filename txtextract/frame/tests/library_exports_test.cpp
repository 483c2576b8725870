// The built shared library as the program loads it: its two exports, nothing else of it.
#include "txtextract/daisy/tests/daisy_books.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace library_exports_test {

using namespace daisy_books;

namespace {

// Owns one dlopen handle for a test's scope. It is not copyable, since two owners would close the
// same handle twice.
class cLibrary {
public:
  // RTLD_NOW resolves the library's undefined functions at load, so a missing one shows as a null
  // handle here and not as a crash at the first call. RTLD_LOCAL keeps its symbols out of the
  // global scope, so they are reached through the handle.
  cLibrary() : m_handle(dlopen(build_paths::buildPath("TXTEXTRACT_LIBRARY_PATH").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~cLibrary()
  {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  cLibrary(const cLibrary&) = delete;
  cLibrary& operator=(const cLibrary&) = delete;

  void* handle() const { return m_handle; }
  // With glibc a null handle means RTLD_DEFAULT, and dlsym would then search the test program
  // itself, hence the check.
  void* symbol(const char* name) const { return m_handle != nullptr ? dlsym(m_handle, name) : nullptr; }

private:
  void* m_handle;
};

// Plain function pointers can reach these only as globals. Nothing resets them, so the count of 1
// expected below holds for a single conversion with the callbacks registered.
int g_starts = 0;
int g_stops = 0;
// Returns the new count as the pointer, so the first call gives 1 and not null.
void* countStart(void*) { return reinterpret_cast<void*>(static_cast<uintptr_t>(++g_starts)); }
void countStop(void*) { ++g_stops; }

}  // namespace

TEST(TxtExtractLibrary, ExportsOnlyItsTwoCalls)
{
  const cLibrary library;
  // Stops here on a failed load: symbol() would return null for every name, and the checks for
  // hidden names would pass without a library.
  ASSERT_NE(library.handle(), nullptr) << dlerror();
  EXPECT_NE(library.symbol("TxtExtractRegisterExeExports"), nullptr);
  EXPECT_NE(library.symbol("ConvertDaisy2BIN"), nullptr);
  // Internal functions and the helpers it carries stay hidden.
  EXPECT_EQ(library.symbol("_Z22HostLongOperationStartv"), nullptr);
  EXPECT_EQ(library.symbol("_Z20txt_copy_error_textSt17basic_string_viewIcSt11char_traitsIcEEPci"), nullptr);
  EXPECT_EQ(library.symbol("_Z12io_host_pathSt17basic_string_viewIcSt11char_traitsIcEERNSt7__cxx1112basic_stringIcS1_SaIcEEE"),
            nullptr);
}

TEST(TxtExtractLibrary, ConvertsThroughItsExportsLikeTheProgramWould)
{
  const cLibrary library;
  ASSERT_NE(library.handle(), nullptr) << dlerror();
  using Register = decltype(&TxtExtractRegisterExeExports);
  using Convert = decltype(&ConvertDaisy2BIN);
  const auto registerExports = reinterpret_cast<Register>(library.symbol("TxtExtractRegisterExeExports"));
  const auto convertBook = reinterpret_cast<Convert>(library.symbol("ConvertDaisy2BIN"));
  ASSERT_NE(registerExports, nullptr);
  ASSERT_NE(convertBook, nullptr);

  const cBookRoot root;
  writeDaisy202Book(root);
  registerExports(&countStart, nullptr, &countStop, nullptr);
  char error[256] = {};
  EXPECT_EQ(convertBook(kNccPath, kNavFile, error, sizeof error), 1) << utf8Of(error);
  registerExports(nullptr, nullptr, nullptr, nullptr);
  // Counted before the second conversion, so the numbers belong to the library's run alone.
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(g_stops, 1);

  // The library finds the device root that the program set, and writes what the objects linked
  // here write.
  const std::string fromLibrary = root.readFile(kNavFile);
  // Without the removal, the second read could find the library's own file and compare it with
  // itself.
  root.remove(kNavFile);
  ASSERT_EQ(ConvertDaisy2BIN(kNccPath, kNavFile, error, sizeof error), 1);
  EXPECT_EQ(root.readFile(kNavFile), fromLibrary);
  EXPECT_EQ(cNavFile(fromLibrary).count(), 6);
}

}  // namespace library_exports_test
