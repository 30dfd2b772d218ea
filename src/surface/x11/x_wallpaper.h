// The animation as the wallpaper of an X screen.
//
// What it promises, beyond what every X window of the program does
// (x_drawn_window.h):
//  - one animation of the screen's size: on the root window where nothing
//    covers it (a bare window manager), as --root draws;
//  - where a desktop program draws the desktop in windows of its own (of
//    the type _NET_WM_WINDOW_TYPE_DESKTOP: xfdesktop, caja, nemo-desktop,
//    pcmanfm --desktop; one over all the monitors, or one a monitor), in a
//    window of the program's own made inside each, placed so that the
//    screen's pixels are the animation's: above the desktop's drawing and
//    so under every ordinary window, on every workspace, in no task bar,
//    pager or window switcher, never focused, and with no input region,
//    so that every click goes through to the desktop (its menu opens);
//  - following the desktop program: when its windows go (the program ends
//    or restarts), the root window; when they come, those windows;
//  - no frame's work while it is wholly covered (a window made full screen
//    over it), as the program's window.
#pragma once

#include <set>
#include <vector>

#include "surface/x11/x_drawn_window.h"

class XWallpaper final : public XDrawnWindow {
 public:
  // Opens the display that DISPLAY names. Program names the program in
  // messages. Throws DisplayError when no display can be opened or its
  // screen has no true colour.
  XWallpaper(RandomSource& Random, const char* Program);

 protected:
  void Show() override;
  void Handle(const XEvent& Event) override;
  bool Unseen() const override { return !own_.empty() && covered_.size() == own_.size(); }

 private:
  void Follow(bool Anew);
  std::vector<Window> DesktopWindows() const;
  Window MakeOwnWindow(Window Desktop) const;

  const Window root_;
  Visual* const look_;
  const Atom type_;
  const Atom desktop_type_;
  // The desktop program's windows that the animation is drawn in, and the
  // program's own windows inside them, of which those wholly covered; none
  // while it is drawn on the root.
  std::vector<Window> desktops_;
  std::vector<Window> own_;
  std::set<Window> covered_;
};
