// What every window on an X server that shows the animation shares: the
// connection and its faults (x_faults.h), the pictures sent to the server
// and painted from there whenever the window is exposed (x_grays.h), the
// window destroyed by another client ending the program with one line and
// status 1, and a wait that sleeps on the connection instead of polling,
// with no timer at all while the window cannot be seen.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "surface/picture_window.h"
#include "surface/x11/x_faults.h"
#include "surface/x11/x_grays.h"

class XDrawnWindow : public PictureWindow {
 public:
  ~XDrawnWindow() override;

  Single ScaleWidth() override { return static_cast<float>(width_); }
  Single ScaleHeight() override { return static_cast<float>(height_); }
  void DoEvents() override;
  void WaitEvents(double Seconds) override;

 protected:
  // Opens the display that DISPLAY names. Program names the program in
  // messages. Throws DisplayError when no display can be opened.
  XDrawnWindow(RandomSource& Random, const char* Program);

  // Shows the pictures in Ids (the first of them the window that the
  // program is known by), each of Width × Height in the visual Look, which
  // must be a true-colour one.
  void DrawIn(const std::vector<Window>& Ids, Visual* Look, int Width, int Height);
  bool DrawsIn(Window Id) const;
  // The requests refused so far went to a window that another client
  // destroyed, which the window has taken in: they are no fault.
  void ForgetRefusals() { faults_.Forget(); }
  // Sends both pictures, as start-up made them.
  void SendBoth();
  void Present() override;
  void Raised(int Index) override;
  // One event of the connection's.
  virtual void Handle(const XEvent& Event);
  // Whether nothing of the window can be seen now, so that frames wait.
  virtual bool Unseen() const { return false; }

 private:
  XFaults faults_;

 protected:
  Display* const display_;
  Window window_ = 0;
  int width_ = 0;
  int height_ = 0;

 private:
  void Send(int Index);
  void HandlePending();

  std::vector<Window> drawn_in_;
  std::unique_ptr<XGrays> grays_;
};
