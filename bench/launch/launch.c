/* Runs one program and reports on standard output "<exit code> <wall ms> <peak kB> <cpu ms>", the
 * peak and the processor time (user and system, the program's waited-for children included) from
 * wait4: on a loaded machine the processor time compares two programs where the wall time cannot.
 * A process started by a large one counts that one's memory as its own peak (the old image's
 * high-water mark is kept across exec), so the benchmark starts every measured program through
 * this small launcher; its own few hundred kilobytes are the floor. The program's standard
 * output goes to /dev/null so that it cannot mix with the report. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  if (posix_spawnp(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0) {
    fprintf(stderr, "%s: cannot start %s\n", argv[0], argv[1]);
    return 2;
  }
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double cpuMs = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  printf("%d %.3f %ld %.3f\n", code, ms, usage.ru_maxrss, cpuMs);
  return 0;
}
