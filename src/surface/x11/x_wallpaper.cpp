#include "surface/x11/x_wallpaper.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <vector>

namespace {

// The windows of Parent, bottom first, as the server stacks them.
std::vector<Window> Children(Display* Server, Window Parent) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(Server, Parent, &root, &parent, &children, &count) == 0) return {};
  std::vector<Window> all(children, children + count);
  if (children != nullptr) XFree(children);
  return all;
}

}  // namespace

XWallpaper::XWallpaper(RandomSource& Random, const char* Program)
    : XDrawnWindow(Random, Program),
      root_(DefaultRootWindow(display_)),
      look_(DefaultVisual(display_, DefaultScreen(display_))),
      type_(XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False)),
      desktop_type_(XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DESKTOP", False)) {
  // Windows coming and going under the root tell when a desktop program
  // starts or ends.
  XSelectInput(display_, root_, ExposureMask | SubstructureNotifyMask);
  width_ = DisplayWidth(display_, DefaultScreen(display_));
  height_ = DisplayHeight(display_, DefaultScreen(display_));
  Follow(true);
}

void XWallpaper::Show() {
  SendBoth();
  Activated();
}

// Into the desktop program's windows, if there are any, else onto the
// root; Anew when what it was drawn in has gone. The server is held
// meanwhile, so that no window found goes before the program's own window
// is made in it.
void XWallpaper::Follow(bool Anew) {
  XGrabServer(display_);
  const std::vector<Window> desktops = DesktopWindows();
  const bool moving = Anew || desktops != desktops_;
  if (moving) {
    for (const Window own : own_) XDestroyWindow(display_, own);
    own_.clear();
    for (const Window desktop : desktops) own_.push_back(MakeOwnWindow(desktop));
    desktops_ = desktops;
  }
  XUngrabServer(display_);
  if (!moving) return;
  // Windows of the program's own may have gone with their desktop before
  // this let them go: what was sent to them is no fault.
  XSync(display_, False);
  ForgetRefusals();
  covered_.clear();
  DrawIn(own_.empty() ? std::vector<Window>{root_} : own_, look_, width_, height_);
  if (IsActivated()) {
    SendBoth();
    Present();
  }
}

// The mapped windows of the desktop type, among the root's children or,
// where a window manager has framed them, theirs.
std::vector<Window> XWallpaper::DesktopWindows() const {
  const auto is_desktop = [&](Window Id) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, Id, &attributes) == 0 ||
        attributes.map_state == IsUnmapped) {
      return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* types = nullptr;
    XGetWindowProperty(display_, Id, type_, 0, 16, False, XA_ATOM, &type, &format, &count, &left,
                       &types);
    const Atom* atoms = reinterpret_cast<const Atom*>(types);
    const bool found =
        format == 32 && std::find(atoms, atoms + count, desktop_type_) != atoms + count;
    if (types != nullptr) XFree(types);
    return found;
  };
  std::vector<Window> desktops;
  for (const Window top : Children(display_, root_)) {
    if (is_desktop(top)) desktops.push_back(top);
    for (const Window framed : Children(display_, top)) {
      if (is_desktop(framed)) desktops.push_back(framed);
    }
  }
  return desktops;
}

// A window of the screen's own visual inside Desktop, as large as the
// screen and placed where the screen's top-left corner is, that takes no
// input at all: clicks fall through its empty input region to Desktop.
Window XWallpaper::MakeOwnWindow(Window Desktop) const {
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(display_, Desktop, root_, 0, 0, &left, &top, &child);
  const int screen = DefaultScreen(display_);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display_, screen);
  attributes.border_pixel = 0;
  attributes.colormap = DefaultColormap(display_, screen);
  attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  const Window own =
      XCreateWindow(display_, Desktop, -left, -top, unsigned(width_), unsigned(height_), 0,
                    DefaultDepth(display_, screen), InputOutput, look_,
                    CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  XShapeCombineRectangles(display_, own, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XMapWindow(display_, own);
  return own;
}

void XWallpaper::Handle(const XEvent& Event) {
  const auto own = [&](Window Id) { return std::ranges::find(own_, Id) != own_.end(); };
  switch (Event.type) {
    case MapNotify:
      // A desktop program's window is managed: menus and tooltips, which
      // are not, need no look.
      if (Event.xmap.event == root_ && !Event.xmap.override_redirect) Follow(false);
      break;
    case VisibilityNotify:
      if (!own(Event.xvisibility.window)) break;
      if (Event.xvisibility.state == VisibilityFullyObscured) {
        covered_.insert(Event.xvisibility.window);
      } else {
        covered_.erase(Event.xvisibility.window);
      }
      break;
    case DestroyNotify:
      // A desktop window went, and the program's own window inside it.
      if (own(Event.xdestroywindow.window)) {
        std::erase(own_, Event.xdestroywindow.window);
        Follow(true);
        return;
      }
      break;
    default:
      break;
  }
  XDrawnWindow::Handle(Event);
}
