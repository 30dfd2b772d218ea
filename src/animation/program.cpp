/*
 * Runs the window object on a platform and turns how a run ends into an exit status: 0 after
 * ProgramEnd, 1 with a one-line report after a RunTimeError.
 */
#include "animation/program.h"

#include "animation/form.h"

int RunBoska(Platform& Window, std::ostream& Errors, std::string_view Program) {
  Form f(Window);
  return EndOf([&] { Window.Run(f); }, Errors, Program);
}

namespace {

int Report(std::ostream& Errors, std::string_view Program, const char* What, int Status) {
  Errors << FailureLine(Program, What);
  return Status;
}

}  // namespace

int EndOf(const std::function<void()>& Run, std::ostream& Errors, std::string_view Program) {
  try {
    Run();
  } catch (const ProgramEnd&) {
    return 0;
  } catch (const RunTimeError& error) {
    return Report(Errors, Program, error.what(), 1);
  }
  return 0;
}

int Reported(std::string_view Program, std::ostream& Errors, const std::function<int()>& Main) {
  try {
    return Main();
  } catch (const BadInput& error) {
    return Report(Errors, Program, error.what(), kBadInputStatus);
  } catch (const std::exception& error) {
    return Report(Errors, Program, error.what(), 1);
  }
}
