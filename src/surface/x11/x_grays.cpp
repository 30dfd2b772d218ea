#include "surface/x11/x_grays.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>

#include "surface/display.h"
#include "surface/x11/changed_bands.h"

namespace {

constexpr XRenderColor kWhite{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

}  // namespace

XGrays::XGrays(Display* Connection, XFaults& Faults, const std::vector<Window>& Targets,
               Visual* Look)
    : display_(Connection), screen_(Targets.front()), visual_(Look) {
  int event_base = 0, error_base = 0;
  if (!XRenderQueryExtension(display_, &event_base, &error_base)) {
    throw DisplayError("the display has no RENDER extension");
  }
  // Any true-colour window will do, at any depth; a palette has no room for
  // the 256 grays.
  const XRenderPictFormat* format = XRenderFindVisualFormat(display_, visual_);
  if (format == nullptr || format->type != PictTypeDirect) {
    throw DisplayError("the window has palette colour; the animation needs true colour");
  }
  for (const Window target : Targets) {
    window_pictures_.push_back(XRenderCreatePicture(display_, target, format, 0, nullptr));
  }
  white_ = XRenderCreateSolidFill(display_, &kWhite);
  const Pixmap eight_bits = XCreatePixmap(display_, screen_, 1, 1, 8);
  XGCValues white{};
  white.foreground = 0xFF;
  gc_ = XCreateGC(display_, eight_bits, GCForeground, &white);
  XFreePixmap(display_, eight_bits);
  if (XSharedBands::Possible(display_)) {
    shared_ = std::make_unique<XSharedBands>(display_, Faults, visual_, screen_, gc_);
  }
}

// The windows' pictures go with their windows (a wallpaper's may have gone
// already, with the desktop they were in); what else was made goes now, as
// a wallpaper that moves between windows makes it anew.
XGrays::~XGrays() {
  shared_.reset();
  for (const Held& held : held_) {
    if (held.pixmap == 0) continue;
    XRenderFreePicture(display_, held.alpha);
    XFreePixmap(display_, held.pixmap);
  }
  XRenderFreePicture(display_, white_);
  XFreeGC(display_, gc_);
}

void XGrays::Send(int Slot, const PixelRows& Pixels, const InkRows& Ink) {
  Held& held = held_[std::size_t(Slot)];
  if (held.width != Pixels.Width || held.height != Pixels.Height) {
    Replace(held, Pixels.Width, Pixels.Height);
  }
  if (shared_ && !shared_->Put(held.pixmap, Pixels, held.ink, Ink)) shared_.reset();
  if (!shared_) PutOverTheConnection(held, Pixels, Ink);
  held.ink = Ink;
}

// A new white pixmap for pictures of Width × Height in place of Target's.
void XGrays::Replace(Held& Target, int Width, int Height) {
  if (Target.pixmap != 0) {
    XRenderFreePicture(display_, Target.alpha);
    XFreePixmap(display_, Target.pixmap);
  }
  const auto width = unsigned(std::max(Width, 1)), height = unsigned(std::max(Height, 1));
  Target.pixmap = XCreatePixmap(display_, screen_, width, height, 8);
  XFillRectangle(display_, Target.pixmap, gc_, 0, 0, width, height);
  Target.alpha = XRenderCreatePicture(
      display_, Target.pixmap, XRenderFindStandardFormat(display_, PictStandardA8), 0, nullptr);
  Target.width = Width;
  Target.height = Height;
  Target.ink = InkRows(Height);
}

void XGrays::PutOverTheConnection(const Held& Target, const PixelRows& Pixels, const InkRows& Ink) {
  XImage* image =
      XCreateImage(display_, visual_, 8, ZPixmap, 0, reinterpret_cast<char*>(Pixels.Data),
                   unsigned(Pixels.Width), unsigned(Pixels.Height), 8, Pixels.Stride);
  if (image == nullptr) throw DisplayError("no image for the pixels");
  ForEachChangedBand(Target.ink, Ink, [&](const Box& Band) {
    XPutImage(display_, Target.pixmap, gc_, image, Band.Left, Band.Top, Band.Left, Band.Top,
              unsigned(Band.Width()), unsigned(Band.Height()));
  });
  image->data = nullptr;  // the caller's, not Xlib's to free
  XDestroyImage(image);
}

// White through the gray as alpha: 255 × gray / 255, exactly the gray.
void XGrays::Composite(const Held& Target, const Box& Part, int Left, int Top) {
  for (const XID window : window_pictures_) {
    XRenderComposite(display_, PictOpSrc, white_, Target.alpha, window, 0, 0, Part.Left, Part.Top,
                     Left + Part.Left, Top + Part.Top, unsigned(Part.Width()),
                     unsigned(Part.Height()));
  }
}

Box XGrays::Place(const Held& Target, int Left, int Top) {
  return Box{0, 0, Target.width, Target.height}.Offset(Left, Top);
}

// What the windows show is remembered while one picture covers them: the
// pixmap as painted, which an exposure paints as it was last sent.
void XGrays::Paint(int Slot, int Left, int Top, int Width, int Height) {
  const Held& held = held_[std::size_t(Slot)];
  Composite(held, {0, 0, held.width, held.height}, Left, Top);
  const Box at = Place(held, Left, Top);
  if (at.Covers({0, 0, Width, Height})) {
    shown_ = Shown{at, held.ink};
  } else {
    shown_.reset();
  }
}

bool XGrays::PaintChanges(int Slot, int Left, int Top, int Width, int Height) {
  const Held& held = held_[std::size_t(Slot)];
  const Box at = Place(held, Left, Top);
  if (!at.Covers({0, 0, Width, Height})) return false;
  if (!shown_ || shown_->at != at) {
    Paint(Slot, Left, Top, Width, Height);
    return true;
  }
  ForEachChangedBand(shown_->ink, held.ink,
                     [&](const Box& Band) { Composite(held, Band, Left, Top); });
  shown_->ink = held.ink;
  return true;
}

void XGrays::PaintWhite(int Width, int Height) {
  for (const XID window : window_pictures_) {
    XRenderFillRectangle(display_, PictOpSrc, window, &kWhite, 0, 0, unsigned(Width),
                         unsigned(Height));
  }
  shown_.reset();
}
