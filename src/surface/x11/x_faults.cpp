#include "surface/x11/x_faults.h"

#include <string>
#include <utility>

#include "surface/display.h"

namespace {

// The handlers take no argument of ours: they find the program's rules here.
XFaults* in_force = nullptr;

}  // namespace

XFaults::XFaults(const char* Program) : program_(Program) {
  in_force = this;
  // Xlib ends the process itself if this handler returns, and nothing may
  // unwind through its C frames: the line and _Exit are all there is.
  XSetIOErrorHandler([](Display* display) -> int {
    EndWithLine(in_force->program_, std::string("lost the display ") + DisplayString(display));
  });
  XSetErrorHandler([](Display* display, XErrorEvent* error) {
    if (in_force->asking_) {
      in_force->answer_refused_ = true;
      return 0;
    }
    if (in_force->closing_ || !in_force->refused_.empty()) return 0;
    char what[256];
    XGetErrorText(display, error->error_code, what, sizeof what);
    in_force->refused_ = std::string("the display ") + DisplayString(display) +
                         " refused a request: " + what + " (request " +
                         std::to_string(error->request_code) + ")";
    return 0;
  });
}

void XFaults::Raise() {
  if (!refused_.empty()) throw DisplayLost(std::exchange(refused_, {}));
}

bool XFaults::Refused(Display* Connection, const std::function<void()>& Requests) {
  // What was refused before is a fault, not part of the answer.
  XSync(Connection, False);
  asking_ = true;
  answer_refused_ = false;
  Requests();
  XSync(Connection, False);
  asking_ = false;
  return answer_refused_;
}

XFaults::~XFaults() {
  XSetIOErrorHandler(nullptr);
  XSetErrorHandler(nullptr);
  in_force = nullptr;
}
