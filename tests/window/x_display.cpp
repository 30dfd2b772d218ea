/*
 * Starts a private Xvfb on the first free display number from 77, opens the tests' own connection
 * to it and installs an error handler that lets a test go on when a window vanishes under it.
 * Tests find a process's window by walking the window tree for its _NET_WM_PID, then read its
 * pixels back as 0xRRGGBB and poll those screenshots until the first plant's gray shows or the
 * picture holds still. Input, closing and monitors go through xdotool, WM_DELETE_WINDOW client
 * messages and RandR on that same connection. The window manager classes start on an XServer that
 * already runs; their constructors return only once the manager has framed a probe window or i3
 * answers i3-msg.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Whether a live X server holds display number n. A lock left by a server
// that was killed names a process that is gone; Xvfb reclaims it.
bool Taken(const std::string& n) {
  // The lock file holds the server's pid as text. A missing or unreadable file counts as free.
  std::ifstream lock("/tmp/.X" + n + "-lock");
  pid_t pid = 0;
  // kill with signal 0 only probes the pid; EPERM means the process exists under another user, so
  // the number is still taken.
  return lock >> pid && pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Reads at most 4096 32-bit units. A property that is absent, or of a type other than Type, leaves
// count at 0, so the result is empty.
std::vector<long> Numbers(Display* display, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                     &actual, &format, &count, &after, &data);
  // For format 32 Xlib returns each item as a long, which is why the buffer is read as longs and
  // count is the number of elements.
  std::vector<long> values(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data != nullptr) XFree(data);
  return values;
}

// Exactly one value or nothing: a window without the property gives nullopt, which never equals a
// pid.
std::optional<long> Cardinal(Display* display, Window window, const char* name) {
  const std::vector<long> values = Numbers(display, window, name, XA_CARDINAL);
  if (values.size() != 1) return std::nullopt;
  return values[0];
}

// Xlib's handler before ours, set in the XServer constructor; every error that is not ignored is
// passed on to it.
XErrorHandler default_handler = nullptr;

// Window managers, compositors and wine make and drop windows of their own
// at any time: one may go, or be unmapped, while a test looks at it (which
// then fails that test, not the whole run). Any other refusal is a fault,
// handled as Xlib would.
int IgnoreVanishedWindows(Display* Connection, XErrorEvent* Error) {
  // GetImage answers BadMatch for a window that is unmapped or not wholly on screen. Returning 0
  // drops the error, XGetImage then returns null, and Screenshot throws, failing that test only.
  const bool unreadable = Error->error_code == BadMatch && Error->request_code == X_GetImage;
  return Error->error_code == BadWindow || unreadable ? 0 : default_handler(Connection, Error);
}

// The mapped window of process Pid below Parent: a top-level window, or the
// client inside a window manager's frame.
std::optional<Window> MappedWindowOf(Display* display, Window Parent, pid_t Pid, int Depth = 0) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // On failure count stays 0 and nothing is found below Parent.
  XQueryTree(display, Parent, &root, &parent, &children, &count);
  std::optional<Window> found;
  // Searches depth first and stops at the first match. Windows that are not viewable are skipped
  // along with everything under them. Since Depth starts at 0, the root's children and two levels
  // below them are searched, which reaches a client inside a frame.
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    if (Cardinal(display, children[i], "_NET_WM_PID") == Pid) {
      found = children[i];
    } else if (Depth < 2) {
      found = MappedWindowOf(display, children[i], Pid, Depth + 1);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// One colour channel of a pixel, scaled to 0 to 255 whatever its width (10
// bits on a 30-bit screen).
std::uint32_t Channel(unsigned long Pixel, unsigned long Mask) {
  // The lowest set bit gives the shift, and the mask must not be 0. For a 10-bit mask 0x3FF00000,
  // shift is 20 and top is 1023; a channel of 512 gives (512*255+511)/1023 = 128. For an 8-bit
  // mask, top is 255 and (v*255+127)/255 returns v unchanged, so the division rounds to nearest.
  const int shift = __builtin_ctzl(Mask);
  const unsigned long top = Mask >> shift;
  return static_cast<std::uint32_t>((((Pixel & Mask) >> shift) * 255 + top / 2) / top);
}

}  // namespace

long CountOf(const std::vector<std::uint32_t>& Pixels, std::uint32_t Colour) {
  return std::ranges::count(Pixels, Colour);
}

bool StandsOnTheBottom(const std::vector<std::uint32_t>& Pixels, std::size_t Width) {
  const auto last = std::find(Pixels.rbegin(), Pixels.rend(), kFirstPlant);
  if (last == Pixels.rend()) return false;
  // A reverse iterator's distance d from rbegin is forward index size-1-d, and dividing by Width
  // gives its row. For a 494 by 441 window, a last gray pixel at index 217000 lies in row 439,
  // which is at or below row 341 (441-100), so it counts.
  const std::size_t lowest = (Pixels.size() - 1 - std::size_t(last - Pixels.rbegin())) / Width;
  return lowest >= Pixels.size() / Width - 100;
}

long FirstPlantGrays(const std::vector<std::uint32_t>& Pixels,
                     const std::vector<std::uint32_t>& Before) {
  long grays = 0;
  for (std::size_t i = 0; i < Pixels.size(); ++i) {
    // The bool adds 0 or 1. With Before empty every gray pixel counts; otherwise only those not
    // gray in Before, which must be at least as long as Pixels.
    grays += Pixels[i] == kFirstPlant && (Before.empty() || Before[i] != kFirstPlant);
  }
  return grays;
}

XServer::XServer(const std::vector<std::string>& Screens, const std::vector<std::string>& Options,
                 const std::vector<std::string>& Launcher) {
  // Tries numbers 77 to 199. Each gets up to 100 connection attempts 50 ms apart, so about 5 s,
  // and an Xvfb that exits, for instance because another server won the number, moves the search
  // to the next one.
  for (int number = 77; number < 200 && display_ == nullptr; ++number) {
    const std::string n = std::to_string(number);
    if (Taken(n)) continue;
    name_ = ":" + n;
    std::vector<std::string> command{"Xvfb", name_, "-nolisten", "tcp"};
    for (std::size_t screen = 0; screen < Screens.size(); ++screen) {
      command.insert(command.end(), {"-screen", std::to_string(screen), Screens[screen]});
    }
    command.insert(command.end(), Options.begin(), Options.end());
    // The launcher's words go in front, so it runs Xvfb with its full command line.
    command.insert(command.begin(), Launcher.begin(), Launcher.end());
    server_ = std::make_unique<Child>(command);
    for (int attempt = 0; attempt < 100 && display_ == nullptr; ++attempt) {
      if (server_->WaitFor(std::chrono::milliseconds(50))) break;  // it failed to start
      display_ = XOpenDisplay(name_.c_str());
    }
  }
  if (display_ == nullptr) throw std::runtime_error("cannot start Xvfb");
  // The handler is process-wide and a second XServer may exist at once. Keeping the old handler
  // only when it is not ours stops default_handler from pointing back at IgnoreVanishedWindows.
  XErrorHandler previous = XSetErrorHandler(IgnoreVanishedWindows);
  if (previous != IgnoreVanishedWindows) default_handler = previous;
  XSync(display_, False);
}

XServer::~XServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  Stop();
}

// SIGTERM lets Xvfb remove its lock and socket.
void XServer::Stop() {
  server_->Signal(SIGTERM);
  // Waits at most 2 s and ignores whether Xvfb has ended.
  server_->WaitFor(std::chrono::seconds(2));
}

std::optional<Window> XServer::WaitForWindow(pid_t Pid, std::chrono::milliseconds Timeout) const {
  std::optional<Window> found;
  // WaitUntil's result is not needed: found says whether a window turned up. Each poll walks every
  // screen's tree afresh.
  WaitUntil(
      [&] {
        for (int screen = 0; screen < ScreenCount(display_) && !found; ++screen) {
          found = MappedWindowOf(display_, RootWindow(display_, screen), Pid);
        }
        return found.has_value();
      },
      Timeout);
  return found;
}

std::vector<std::uint32_t> XServer::Screenshot(Window Id, int& Width, int& Height) const {
  XWindowAttributes attributes{};
  XImage* image = nullptr;
  // A failed attribute query, its BadWindow dropped by the handler, returns 0 and leaves image
  // null.
  if (XGetWindowAttributes(display_, Id, &attributes) != 0) {
    image = XGetImage(display_, Id, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  }
  if (image == nullptr) throw std::runtime_error("the window to look at has gone or is unmapped");
  Width = attributes.width;
  Height = attributes.height;
  const Visual& visual = *attributes.visual;
  std::vector<std::uint32_t> pixels;
  // Row by row, so pixel (x, y) is at y*Width+x, the layout StandsOnTheBottom divides by Width.
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      pixels.push_back(Channel(pixel, visual.red_mask) << 16 |
                       Channel(pixel, visual.green_mask) << 8 | Channel(pixel, visual.blue_mask));
    }
  }
  XDestroyImage(image);
  return pixels;
}

std::vector<std::uint32_t> XServer::Screenshot(Window Id) const {
  int width = 0, height = 0;
  return Screenshot(Id, width, height);
}

std::optional<std::vector<std::uint32_t>> XServer::WaitForFirstPlant(
    Window Id, std::chrono::milliseconds Timeout, const std::vector<std::uint32_t>& Before) const {
  std::vector<std::uint32_t> shot;
  // The assignment inside the check keeps the screenshot that passed, so the caller gets exactly
  // the picture that held 1000 new gray pixels.
  if (WaitUntil([&] { return FirstPlantGrays(shot = Screenshot(Id), Before) >= 1000; }, Timeout)) {
    return shot;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> XServer::SettledPicture(
    Window Id, std::chrono::milliseconds Steady, std::chrono::milliseconds Timeout,
    const std::vector<std::uint32_t>& Other) const {
  std::vector<std::uint32_t> shot = Screenshot(Id);
  auto since = std::chrono::steady_clock::now();
  const bool settled = WaitUntil(
      [&] {
        // Any change restarts the steady clock, so the result is a picture unchanged for a full
        // Steady span. An empty Other never equals a screenshot with pixels.
        if (std::vector<std::uint32_t> now = Screenshot(Id); now != shot) {
          shot = std::move(now);
          since = std::chrono::steady_clock::now();
        }
        return shot != Other && std::chrono::steady_clock::now() - since >= Steady;
      },
      Timeout);
  if (!settled) return std::nullopt;
  return shot;
}

void XServer::XDoTool(const std::vector<std::string>& Arguments) const {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  const Finished run = RunToEnd(command, {"DISPLAY=" + name_});
  // A nonzero status throws with xdotool's standard error.
  if (run.status != 0) throw std::runtime_error("xdotool failed: " + run.err);
}

void XServer::Kill() {
  // The connection is closed before the server stops and display_ cleared, so no later call, the
  // destructor's included, uses a connection to a stopped server.
  XCloseDisplay(display_);
  display_ = nullptr;
  Stop();
}

// An ICCCM WM_PROTOCOLS message carrying WM_DELETE_WINDOW. With an empty event mask XSendEvent
// delivers it to the client that created the window, and the flush sends it now.
void XServer::Close(Window Id) const {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = Id;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, Id, False, NoEventMask, &event);
  XFlush(display_);
}

void XServer::SplitIntoTwoMonitors() const {
  const Window root = DefaultRootWindow(display_);
  // Half of screen 0: on 1024 pixels, monitors at x 0 and 512, each 512 wide. An odd width leaves
  // its last column in neither.
  const int width = DisplayWidth(display_, 0) / 2;
  for (const char* name : {"LEFT", "RIGHT"}) {
    XRRMonitorInfo monitor{};
    monitor.name = XInternAtom(display_, name, False);
    monitor.x = name[0] == 'L' ? 0 : width;
    monitor.width = width;
    monitor.height = DisplayHeight(display_, 0);
    XRRSetMonitor(display_, root, &monitor);
  }
  XSync(display_, False);
}

std::vector<long> XServer::Property(Window Id, const char* Name, Atom Type) const {
  return Numbers(display_, Id, Name, Type);
}

// A window manager takes the screen before it can manage windows: openbox
// then loads its fonts for the first frame it draws, which takes some 20 s
// without a font cache (on a fresh machine the package install may leave
// none, so it is built first), and a window mapped in that time may go
// unmanaged, its map request dropped. It is ready once it has framed and
// shown a window of ours, asked again until it has taken it.
WindowManager::WindowManager(const XServer& Server, const std::vector<std::string>& Command,
                             const std::vector<std::string>& Environment) {
  RunToEnd({"fc-cache"});
  std::vector<std::string> environment{"DISPLAY=" + Server.Name()};
  environment.insert(environment.end(), Environment.begin(), Environment.end());
  manager_ = std::make_unique<Child>(Command, environment);
  Display* display = Server.Connection();
  const Window root = DefaultRootWindow(display);
  // The probe is created unmapped and is mapped only once the manager has set
  // _NET_SUPPORTING_WM_CHECK on the root. While it is still a child of the root and not viewable,
  // it is mapped again on each poll, in case a map request was dropped.
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
  const bool managed = WaitUntil(
      [&] {
        // An exited manager ends the wait at once; the check after the loop turns that into an
        // error with its standard error.
        if (manager_->WaitFor(std::chrono::milliseconds(0))) return true;
        Window top = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, probe, &top, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, probe, &attributes);
        if (parent == root && attributes.map_state != IsViewable &&
            !Server.Property(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
          XMapWindow(display, probe);
        }
        return parent != root && attributes.map_state == IsViewable;
      },
      std::chrono::seconds(60));
  XDestroyWindow(display, probe);
  XSync(display, False);
  if (!managed || manager_->WaitFor(std::chrono::milliseconds(0))) {
    throw std::runtime_error(Command[0] + " manages no window: " + manager_->Err());
  }
}

Openbox::Openbox(const XServer& Server) : WindowManager(Server, {"openbox", "--sm-disable"}) {}

I3::I3(const XServer& Server, const std::string& Rules)
    : server_(Server), config_("/tmp/boska-i3-XXXXXX") {
  // mkstemp writes the unique name into config_ in place. Its descriptor is closed and the file
  // reopened by name below.
  const int file = mkstemp(config_.data());
  if (file < 0) throw std::runtime_error("no configuration file for i3");
  close(file);
  // The first line keeps i3 from converting the file as an old one.
  std::ofstream(config_) << "# i3 config file (v4)\nfont pango:monospace 8\n" << Rules;
  i3_ = std::make_unique<Child>(std::vector<std::string>{"i3", "-c", config_},
                                std::vector<std::string>{"DISPLAY=" + Server.Name()});
  const bool answering = WaitUntil(
      [&] {
        // get_version succeeds only once i3 answers on its socket; an exited i3 ends the wait
        // early and throws below.
        return i3_->WaitFor(std::chrono::milliseconds(0)) || Message({"-t", "get_version"});
      },
      std::chrono::seconds(10));
  if (!answering || i3_->WaitFor(std::chrono::milliseconds(0))) {
    throw std::runtime_error("i3 did not start: " + i3_->Err());
  }
}

I3::~I3() { std::filesystem::remove(config_); }

std::optional<std::string> I3::Message(const std::vector<std::string>& Arguments) const {
  std::vector<std::string> command{"i3-msg"};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  Finished run = RunToEnd(command, {"DISPLAY=" + server_.Name()});
  // A nonzero status, as while i3 is not answering, gives nothing, so Node returns empty text.
  if (run.status != 0) return std::nullopt;
  return std::move(run.out);
}

std::string I3::Node(const std::string& Class) const {
  const std::optional<std::string> tree = Message({"-t", "get_tree"});
  if (!tree) return {};
  return NodeFields(*tree, "\"class\":\"" + Class + "\"", {"border", "rect"});
}

std::string NodeFields(std::string Tree, const std::string& Marker,
                       const std::vector<std::string>& Fields) {
  // Every whitespace character goes, inside strings too, so Marker and the keys must be written
  // without spaces.
  std::erase_if(Tree, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  const std::size_t at = Tree.find(Marker);
  if (at == std::string::npos) return {};
  std::string found;
  for (const std::string& key : Fields) {
    // The nearest occurrence of the key before Marker, so Fields are taken from the text preceding
    // the node's class.
    const std::size_t from = Tree.rfind("\"" + key + "\":", at);
    if (from == std::string::npos) continue;
    // The character after quote, key, quote and colon decides how far to copy. An object runs to
    // its first closing brace, as in "rect":{"x":0,"y":0,"width":494,"height":441}; any other
    // value runs to the next comma, which is copied too.
    const char end = Tree[from + key.size() + 3] == '{' ? '}' : ',';
    found += Tree.substr(from, Tree.find(end, from) + 1 - from);
  }
  return found;
}
