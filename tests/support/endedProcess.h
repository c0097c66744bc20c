// EndedProcessId: the process id of a child that has already ended and been
// reaped, for tests of what is done with the files of a writer that is
// gone. (The kernel hands ids out in turn, so it stays unused for the test.)
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

inline pid_t EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child < 0 || waitpid(child, nullptr, 0) != child)
    throw std::runtime_error("cannot start and reap a child process");
  return child;
}
