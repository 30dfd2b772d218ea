/*
 * POSIX side of the display helpers: descriptor repair, an immediate failure exit, environment
 * lookup and signal handling.
 */
#include "surface/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "surface/platform.h"

void OpenClosedStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // open takes the lowest free descriptor, so each closed one among 0 to 2 is filled in turn.
    if (fcntl(descriptor, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }
}

void EndWithLine(const char* Program, const std::string& What) {
  std::fputs(FailureLine(Program, What).c_str(), stderr);
  std::_Exit(1);
}

const char* Named(const char* Variable) {
  const char* value = std::getenv(Variable);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

void EndOnSignals() {
  struct sigaction action {};
  action.sa_handler = [](int) { _exit(0); };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
