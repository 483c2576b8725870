// A disk kept busy beside a latency benchmark, as when a large copy or a download fills the
// card while the reader presses keys: "dd" rewrites a 1 GiB file in the given folder without
// pause (dirty pages and write-back on that file system, so every sync there waits), "io"
// runs `stress-ng --io 2` (sync() in a loop). The load runs in a process group of its own and
// is ended by that group's id, never by name.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

class cBenchIoLoad {
public:
  cBenchIoLoad() = default;
  ~cBenchIoLoad() { stop(); }
  cBenchIoLoad(const cBenchIoLoad&) = delete;
  cBenchIoLoad& operator=(const cBenchIoLoad&) = delete;

  // Whether `kind` is one start() knows ("none" starts nothing).
  static bool known(const std::string& kind) { return kind == "none" || kind == "dd" || kind == "io"; }

  // Starts the load writing into `folder` (a host folder); false when it could not start.
  bool start(const std::string& kind, const std::string& folder)
  {
    stop();
    m_kind = kind;
    if (kind == "none") return true;
    std::string script;
    if (kind == "dd") {
      m_file = folder + "/io-load.bin";
      script = "while :; do dd if=/dev/zero of=\"$1\" bs=1M count=1024 status=none || exit 1; done";
    } else if (kind == "io") {
      script = "exec stress-ng --io 2 --temp-path \"$2\" --quiet --timeout 0";
    } else {
      return false;
    }
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", script.c_str(), "sh", m_file.c_str(), folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(child, child);
    m_group = child;
    // A load that cannot run (stress-ng missing) ends at once: report it instead of
    // measuring an idle disk.
    usleep(300 * 1000);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      m_group = -1;
      std::fprintf(stderr, "the %s load ended at once (exit %d)%s\n", kind.c_str(),
                   WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                   kind == "io" ? "; is stress-ng installed (bench/peers.sh)?" : "");
      return false;
    }
    return true;
  }

  // Ends the load's process group, reaps it and removes its file.
  void stop()
  {
    if (m_group > 0) {
      kill(-m_group, SIGTERM);
      int status = 0;
      waitpid(m_group, &status, 0);
      // The shell's dd may outlive the shell for a moment.
      kill(-m_group, SIGKILL);
      m_group = -1;
    }
    if (!m_file.empty()) {
      unlink(m_file.c_str());
      m_file.clear();
    }
  }

  // What runs, for the report ("none" when nothing does).
  std::string description() const
  {
    if (m_kind == "dd") return "dd rewriting 1 GiB on the device root's file system";
    if (m_kind == "io") return "stress-ng --io 2";
    return "none";
  }

private:
  std::string m_kind = "none";
  std::string m_file;
  pid_t m_group = -1;
};
