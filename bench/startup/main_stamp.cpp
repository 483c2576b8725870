// Preloaded by bench_startup into the vocamor it starts: writes the CLOCK_REALTIME moment at
// which main() is entered (after every library is loaded and every constructor has run) to
// the file named by VOCAMOR_BENCH_MAIN_STAMP, so the bench can tell the time to main().
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using MainFunction = int (*)(int, char**, char**);
MainFunction g_main = nullptr;

int stampedMain(int argc, char** argv, char** envp)
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (const char* path = std::getenv("VOCAMOR_BENCH_MAIN_STAMP")) {
    char text[64];
    const int length =
        std::snprintf(text, sizeof text, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (::write(fd, text, static_cast<size_t>(length)) != length) std::perror(path);
      ::close(fd);
    }
  }
  // Processes that vocamor starts in turn are not stamped.
  ::unsetenv("LD_PRELOAD");
  return g_main(argc, argv, envp);
}

}  // namespace

// The C library's entry into main, taken over to put the stamp in front of main.
extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void* stackEnd)
{
  using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  g_main = main;
  return start(stampedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
