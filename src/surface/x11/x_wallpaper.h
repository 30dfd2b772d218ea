// The animation as the wallpaper of an X screen.
//
// What it promises, beyond what every X window of the program does
// (x_drawn_window.h):
//  - one animation of the screen's size: on the root window where nothing
//    covers it (a bare window manager), as --root draws;
//  - where a desktop program draws the desktop in a window of its own (one
//    of the type _NET_WM_WINDOW_TYPE_DESKTOP: xfdesktop, caja,
//    nemo-desktop, pcmanfm --desktop), in a window of the program's own
//    made inside that one, placed so that the screen's pixels are the
//    animation's: above the desktop's drawing and so under every ordinary
//    window, on every workspace, in no task bar, pager or window switcher,
//    never focused, and with no input region, so that every click goes
//    through to the desktop (its menu still opens);
//  - following the desktop program: when its window goes (the program ends
//    or restarts), the root window; when one comes, that window;
//  - no frame's work while it is wholly covered (a window made full screen
//    over it), as the program's window.
// What it leaves out: a desktop drawn in several windows (one a monitor)
// shows the animation in the first of them only.
#pragma once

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
  bool Unseen() const override { return covered_; }

 private:
  void Follow();
  Window DesktopWindow() const;
  Window MakeOwnWindow(Window Desktop) const;

  const Window root_;
  Visual* const look_;
  const Atom type_;
  const Atom desktop_type_;
  // The desktop program's window that the animation is drawn in, and the
  // program's own window inside it; none while it is drawn on the root.
  Window desktop_ = 0;
  Window own_ = 0;
  bool covered_ = false;
};
