// The desktops people run, as they have them: a window manager and the
// program that draws the desktop (with its icons and its menu), in a D-Bus
// session of their own, run by nobody on an Xvfb server that lets any user
// connect; or KDE Plasma's shell on KWin, whose X11 back end shows its
// output in a window of the server, so that the test reads the screen there
// and clicks through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compositors.h"

enum class DesktopShell { Xfce, Mate, Cinnamon, Lxde, Plasma };

// The desktop's name, in lower case.
const char* NameOf(DesktopShell Shell);

class DesktopSession {
 public:
  // Starts the session on Server, which must let any user connect, and
  // its desktop program, once the window manager manages windows (or the
  // compositor listens); returns once the desktop program has drawn the
  // desktop. Throws when a part of it does not start.
  DesktopSession(const XServer& Server, DesktopShell Shell, bool WithDesktop = true);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  bool OnWayland() const { return shell_ == DesktopShell::Plasma; }
  // What a program of the session needs in its environment.
  std::vector<std::string> ClientEnvironment() const;
  // Starts the desktop program, and returns once it has drawn the desktop.
  void StartDesktop();
  // Ends the desktop program, and returns once its desktop has gone.
  void StopDesktop();

 private:
  std::vector<std::string> SessionEnvironment() const;
  bool DesktopShown() const;

  const XServer& server_;
  DesktopShell shell_;
  RuntimeFolder folder_;
  std::unique_ptr<Child> bus_;
  std::unique_ptr<WindowManager> manager_;
  std::unique_ptr<Child> compositor_;
  std::vector<std::unique_ptr<Child>> services_;
  std::unique_ptr<Child> desktop_;
};
