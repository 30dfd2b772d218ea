// GNOME Shell as a user's session runs it, headless, with two monitors of
// 1024 × 768 side by side (Meta-0 and Meta-1) and software rendering, run by nobody: private
// session and system buses (the shell ends without a system bus), the
// extensions of the build, and one of the test's own that puts the shell in
// its unsafe mode, so that the test may look into it and read its screen
// back, as otherwise only GNOME's own programs may.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compositors.h"

class GnomeShell {
 public:
  // Starts the shell, with Boska's extension enabled or not, and returns
  // once it shows the overview it starts in.
  explicit GnomeShell(bool BoskaEnabled);
  ~GnomeShell();
  GnomeShell(const GnomeShell&) = delete;
  GnomeShell& operator=(const GnomeShell&) = delete;

  // Leaves the overview for the desktop, as a user would at login.
  void LeaveOverview() const;
  std::vector<std::string> ClientEnvironment() const;
  // Script's value in the shell, as JSON; throws when it fails.
  std::string Eval(const std::string& Script) const;
  // The screen's pixels as 0xRRGGBB, row by row, Width of them to a row.
  std::vector<std::uint32_t> Screenshot(int& Width) const;
  // Turns the second monitor off or on again, as unplugged or plugged in.
  void PlugSecondMonitor(bool In) const;
  // Enables or disables Boska's extension with gnome-extensions, as the
  // user would; throws when it fails.
  void EnableBoska(bool Enabled) const;
  // The wallpaper programs running in the session.
  std::vector<pid_t> Wallpapers() const;
  // What the shell has written to its log.
  std::string Log() const { return shell_->Err(); }

 private:
  std::vector<std::string> SessionEnvironment() const;
  Finished AsOwner(const std::vector<std::string>& Command) const;
  void AddUnsafeExtension() const;

  RuntimeFolder folder_{"gnome-shell", true};
  std::unique_ptr<Child> system_bus_, session_bus_, shell_;
};
