// The bands of 8-bit pictures that may have changed, put into their pixmaps
// through one shared-memory segment, packed one after another from its
// start: a frame writes a few dense pages rather than a piece of every row
// of a screen-sized picture. Only a server on this machine that finds the
// segment can read it; the segment is tried once with a few bytes read back.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

#include "surface/picture/pixel_rows.h"
#include "surface/x11/x_faults.h"

class XSharedBands {
 public:
  // Pixmaps of 8 bits on OnScreen's screen, written with Pen.
  XSharedBands(Display* Connection, XFaults& Faults, Visual* Look, Window OnScreen, GC Pen);
  ~XSharedBands();
  XSharedBands(const XSharedBands&) = delete;
  XSharedBands& operator=(const XSharedBands&) = delete;

  // Whether the server can read our memory at all.
  static bool Possible(Display* Connection);
  // Puts the bands of Pixels that may differ between Old and New ink into
  // Target, and waits until the server has read them, so that the next
  // frame can write the segment again; false, putting nothing, when the
  // server cannot read the segment.
  bool Put(Pixmap Target, const PixelRows& Pixels, const InkRows& Old, const InkRows& New);

 private:
  bool Share(std::size_t Bytes);
  bool ServerReadsSegment();
  void Release();
  int PaddedLine(int Width) const;

  Display* display_;
  XFaults& faults_;
  Visual* visual_;
  Window screen_;
  GC pen_;
  int line_pad_ = 4;  // the server's rows of 8-bit pixels pad to this many bytes
  XShmSegmentInfo segment_{};
  std::size_t segment_bytes_ = 0;
  // Describes one band in the segment at a time.
  XImage* band_ = nullptr;
};
