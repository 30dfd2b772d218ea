#include "surface/x11/x_shared_bands.h"

#include <X11/Xutil.h>
#include <sys/shm.h>

#include <cstring>
#include <string_view>

#include "surface/x11/changed_bands.h"

namespace {

// The bytes that the read-back probe puts through shared memory.
char ProbeByte(unsigned x) { return static_cast<char>(37 * x + 11); }

}  // namespace

XSharedBands::XSharedBands(Display* Connection, XFaults& Faults, Visual* Look, Window OnScreen,
                           GC Pen)
    : display_(Connection), faults_(Faults), visual_(Look), screen_(OnScreen), pen_(Pen) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display_, &count);
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == 8) line_pad_ = formats[i].scanline_pad / 8;
  }
  XFree(formats);
}

XSharedBands::~XSharedBands() { Release(); }

// Only a server on this machine, reached through a local socket, can read
// our shared memory.
bool XSharedBands::Possible(Display* Connection) {
  const std::string_view name = DisplayString(Connection);
  return XShmQueryExtension(Connection) && (name.starts_with(":") || name.starts_with("unix:"));
}

// A segment of at least Bytes that the server has attached and reads; false
// if it cannot, and then nothing is shared.
bool XSharedBands::Share(std::size_t Bytes) {
  if (segment_bytes_ >= Bytes) return true;
  Release();
  segment_.shmid = shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (segment_.shmid < 0) return false;
  void* at = shmat(segment_.shmid, nullptr, 0);
  segment_.shmaddr = static_cast<char*>(at);
  segment_.readOnly = True;
  const bool attached = at != reinterpret_cast<void*>(-1) &&
                        !faults_.Refused(display_, [&] { XShmAttach(display_, &segment_); });
  // Freed once both sides have let go of it.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (at != reinterpret_cast<void*>(-1)) shmdt(at);
    segment_ = {};
    return false;
  }
  segment_bytes_ = Bytes;
  band_ = XShmCreateImage(display_, visual_, 8, ZPixmap, segment_.shmaddr, &segment_, 1, 1);
  if (band_ != nullptr && ServerReadsSegment()) return true;
  Release();
  return false;
}

// The server finds a segment by its number in its own IPC namespace; from
// another one (a container's, say) that number may name someone else's
// segment or none. A few bytes put through the segment into a pixmap of
// their own and read back tell.
bool XSharedBands::ServerReadsSegment() {
  constexpr unsigned kWidth = 16;
  for (unsigned x = 0; x < kWidth; ++x) segment_.shmaddr[x] = ProbeByte(x);
  band_->width = int(kWidth);
  band_->height = 1;
  band_->bytes_per_line = PaddedLine(int(kWidth));
  const Pixmap probe = XCreatePixmap(display_, screen_, kWidth, 1, 8);
  XImage* back = nullptr;
  const bool refused = faults_.Refused(display_, [&] {
    XShmPutImage(display_, probe, pen_, band_, 0, 0, 0, 0, kWidth, 1, False);
    back = XGetImage(display_, probe, 0, 0, kWidth, 1, AllPlanes, ZPixmap);
  });
  XFreePixmap(display_, probe);
  bool same = !refused && back != nullptr;
  for (unsigned x = 0; same && x < kWidth; ++x) {
    same = XGetPixel(back, int(x), 0) == static_cast<unsigned char>(ProbeByte(x));
  }
  if (back != nullptr) XDestroyImage(back);
  return same;
}

void XSharedBands::Release() {
  if (band_ != nullptr) {
    band_->data = nullptr;  // the segment's, not Xlib's to free
    XDestroyImage(band_);
    band_ = nullptr;
  }
  if (segment_bytes_ == 0) return;
  XShmDetach(display_, &segment_);
  XSync(display_, False);
  shmdt(segment_.shmaddr);
  segment_ = {};
  segment_bytes_ = 0;
}

int XSharedBands::PaddedLine(int Width) const {
  return (Width + line_pad_ - 1) / line_pad_ * line_pad_;
}

bool XSharedBands::Put(Pixmap Target, const PixelRows& Pixels, const InkRows& Old,
                       const InkRows& New) {
  // The bands share no rows and none is wider than the picture: a
  // picture's worth of padded rows holds them all.
  if (!Share(std::size_t(PaddedLine(Pixels.Width)) * std::size_t(Pixels.Height))) return false;
  std::size_t used = 0;
  ForEachChangedBand(Old, New, [&](const Box& Band) {
    const int line = PaddedLine(Band.Width());
    char* const start = segment_.shmaddr + used;
    for (int y = Band.Top; y < Band.Bottom; ++y) {
      std::memcpy(start + std::ptrdiff_t(y - Band.Top) * line, Pixels.Row(y) + Band.Left,
                  std::size_t(Band.Width()));
    }
    band_->width = Band.Width();
    band_->height = Band.Height();
    band_->bytes_per_line = line;
    band_->data = start;
    XShmPutImage(display_, Target, pen_, band_, 0, 0, Band.Left, Band.Top, unsigned(Band.Width()),
                 unsigned(Band.Height()), False);
    used += std::size_t(line) * std::size_t(Band.Height());
  });
  if (used > 0) XSync(display_, False);
  return true;
}
