// Gray pictures in X windows: the X server keeps each picture as an 8-bit
// pixmap and paints it into the windows as the alpha of white (RENDER), which
// gives every gray exactly in the windows' own colours. Windows painted
// alike (one picture over several monitors' windows) share the pixmaps.
// One byte a pixel goes to the server, only for pixels that may have
// changed (changed_bands.h), through shared memory where the server can read
// it (x_shared_bands.h). Repainting sends nothing.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "surface/picture/pixel_rows.h"
#include "surface/x11/x_faults.h"
#include "surface/x11/x_shared_bands.h"

class XGrays {
 public:
  // Paints into Targets, all of the visual Look and of one screen; Faults
  // is in force. Throws DisplayError when the display has no RENDER or Look
  // is a palette.
  XGrays(Display* Connection, XFaults& Faults, const std::vector<Window>& Targets, Visual* Look);
  ~XGrays();
  XGrays(const XGrays&) = delete;
  XGrays& operator=(const XGrays&) = delete;

  // Sends Pixels as picture Slot (0 or 1), replacing what it held; they are
  // white outside Ink.
  void Send(int Slot, const PixelRows& Pixels, const InkRows& Ink);
  // Paints picture Slot with its top-left corner at (Left, Top) into the
  // windows, of Width × Height.
  void Paint(int Slot, int Left, int Top, int Width, int Height);
  // The same for a picture that covers the windows, painting only the bands
  // that may differ from the picture that covered them before at the same
  // place (their rows' ink of either); false, painting nothing, for a
  // picture that does not cover them. Whatever else changed what the
  // windows show, an exposure, is to be painted whole.
  bool PaintChanges(int Slot, int Left, int Top, int Width, int Height);
  void PaintWhite(int Width, int Height);

 private:
  struct Held {
    Pixmap pixmap = 0;
    XID alpha = 0;  // the pixmap as a RENDER picture
    int width = 0;
    int height = 0;
    InkRows ink;  // the pixmap is white outside it
  };

  // A picture that covered the windows when it was painted whole, the box
  // it was painted in, and its ink then.
  struct Shown {
    Box at;
    InkRows ink;
  };

  void Composite(const Held& Target, const Box& Part, int Left, int Top);
  // The box that Target fills when painted at (Left, Top).
  static Box Place(const Held& Target, int Left, int Top);
  void Replace(Held& Target, int Width, int Height);
  void PutOverTheConnection(const Held& Target, const PixelRows& Pixels, const InkRows& Ink);

  Display* display_;
  Window screen_;  // where the pixmaps are made: the first window's screen
  Visual* visual_;
  std::vector<XID> window_pictures_;
  XID white_ = 0;
  GC gc_ = nullptr;  // for the 8-bit pixmaps, white as its foreground
  std::array<Held, 2> held_;
  std::optional<Shown> shown_;  // what the window shows, when one picture covers it
  // Where the server can read our memory, and until it fails to.
  std::unique_ptr<XSharedBands> shared_;
};
