// The run of the animation that both Windows programs share.
#pragma once

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "animation/program.h"
#include "surface/random.h"
#include "surface/win32/win32_window.h"

// Runs Main as every program ends (Reported), and tells the user of its
// failure in a message box once its windows have gone: a Windows program
// has no standard error that anyone reads.
inline int ReportedInABox(std::string_view Program,
                          const std::function<int(std::ostream& Errors)>& Main) {
  std::ostringstream errors;
  const int status = Reported(Program, errors, [&] { return Main(errors); });
  std::string report = errors.str();
  if (!report.empty()) {
    report.pop_back();
    ReportFailure(report);
  }
  return status;
}

// Runs the animation in a window of the given style until it ends, and
// returns the exit status.
inline int RunInWin32Window(const Win32Style& Style, std::string_view Program,
                            std::ostream& Errors) {
  Generator random;
  Win32Window window(random, Style);
  return RunBoska(window, Errors, Program);
}
