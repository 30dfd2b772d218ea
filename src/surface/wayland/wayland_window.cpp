#include "surface/wayland/wayland_window.h"

#include <algorithm>
#include <array>
#include <utility>

#include "surface/display.h"
#include "surface/wayland/wayland_protocols.h"

WaylandWindow::WaylandWindow(RandomSource& Random, WaylandRole Role)
    : PictureWindow(Random), role_(Role) {
  if (role_ == WaylandRole::Wallpaper && connection_.LayerShell() == nullptr) {
    if (!connection_.Handed()) {
      throw NoLayerShell("this compositor has none");
    }
    role_ = WaylandRole::Placed;
  }
  if (role_ == WaylandRole::Screensaver && connection_.LayerShell() == nullptr) {
    role_ = WaylandRole::FullScreen;
  }
  // The outputs asked where they lie now, so that a layered window's first
  // round trip brings their places.
  TakeGlobals();
  outputs_.Settle(connection_.OutputManager());
}

WaylandWindow::~WaylandWindow() = default;

// A toplevel, or a layer on every output once the outputs have said where
// they lie. Nothing is attached before the first configure; the window is
// activated once every surface has had one.
void WaylandWindow::Show() {
  shown_ = true;
  connection_.Roundtrip();
  Settle();
  if (!Layered()) return Toplevel();
  for (const std::unique_ptr<WaylandOutput>& output : outputs_.All()) Cover(*output);
}

// Full screen on the first output, whose scale is then known; placed over
// all of them, drawn at the largest of their scales.
void WaylandWindow::Toplevel() {
  using Sizing = WaylandPane::Sizing;
  const Sizing sizing = role_ == WaylandRole::FullScreen ? Sizing::FullScreen
                        : role_ == WaylandRole::Placed   ? Sizing::Given
                                                         : Sizing::Design;
  const WaylandOutput* on = outputs_.All().empty() ? nullptr : outputs_.All().front().get();
  if (on != nullptr) toplevel_scale_ = on->scale;
  if (role_ == WaylandRole::Placed) {
    for (const std::unique_ptr<WaylandOutput>& output : outputs_.All()) {
      toplevel_scale_ = std::max(toplevel_scale_, output->scale);
    }
  }
  NewPane(nullptr).BecomeToplevel(connection_, sizing, on ? on->output : nullptr);
}

// A layer over the whole of Screen, unless it has one: the overlay layer
// taking the keyboard for a screensaver, the background layer taking no
// input for a wallpaper.
void WaylandWindow::Cover(const WaylandOutput& Screen) {
  const bool covered = std::ranges::any_of(
      panes_, [&](const std::unique_ptr<WaylandPane>& pane) { return pane->Screen() == &Screen; });
  if (!shown_ || !Layered() || covered) return;
  NewPane(&Screen).BecomeLayer(connection_, role_ == WaylandRole::Wallpaper);
}

WaylandPane& WaylandWindow::NewPane(const WaylandOutput* Screen) {
  return *panes_.emplace_back(std::make_unique<WaylandPane>(connection_, Screen));
}

// A frame's work waits until the compositor asks for a frame of one of
// the panes: while nothing of the window is shown (covered, on a workspace
// not shown), it sleeps on the connection, with no timer.
void WaylandWindow::DoEvents() {
  connection_.Dispatch(0);
  Settle();
  const auto wanted = [](const std::unique_ptr<WaylandPane>& pane) { return pane->FrameWanted(); };
  while (!std::ranges::any_of(panes_, wanted)) {
    connection_.Dispatch(-1);
    Settle();
  }
}

void WaylandWindow::WaitEvents(double Seconds) {
  connection_.Dispatch(WaitMilliseconds(Seconds));
  Settle();
}

// Acts on what the listeners recorded during dispatch: the seats and
// outputs that came and went, the outputs that said where they lie, the
// configures, the scales, the closed surfaces; then makes the presents
// that found every buffer held and delivers the input.
void WaylandWindow::Settle() {
  TakeGlobals();
  const WaylandOutputs::Changes changes = outputs_.Settle(connection_.OutputManager());
  for (const WaylandOutput* output : changes.Placed) {
    Cover(*output);
    for (const std::unique_ptr<WaylandPane>& pane : panes_) {
      if (pane->Screen() == output) Place(*pane);
    }
  }
  for (const std::unique_ptr<WaylandPane>& pane : panes_) {
    if (const auto proposal = pane->TakeConfigure()) {
      Configured(*pane, proposal->Width, proposal->Height);
    }
    if (pane->TakeMoved() || changes.Scaled) {
      if (const auto proposal = pane->ScaleCame()) {
        Configured(*pane, proposal->Width, proposal->Height);
      }
      FollowScale(*pane);
    }
    if (pane->TakeCloseRequest()) QueueClose();
  }
  LetClosedPanesGo();
  for (const std::unique_ptr<WaylandPane>& pane : panes_) {
    if (pane->Pending()) Present(*pane);
  }
  TakeInput();
  DeliverInput();
}

// Binds the seats and outputs that came, and lets go of those that went,
// an output after the surfaces on it.
void WaylandWindow::TakeGlobals() {
  for (const WaylandGlobal& seat : connection_.TakeNewSeats()) {
    seats_.Add(connection_.BindSeat(seat), seat.Name);
  }
  for (const WaylandGlobal& output : connection_.TakeNewOutputs()) {
    outputs_.Add(connection_.BindOutput(output), output.Name);
  }
  for (const std::uint32_t name : connection_.TakeRemoved()) {
    seats_.Remove(name);
    const std::unique_ptr<WaylandOutput> gone = outputs_.Take(name);
    if (!gone) continue;
    std::erase_if(panes_, [&](const std::unique_ptr<WaylandPane>& pane) {
      return pane->Screen() == gone.get();
    });
    for (const std::unique_ptr<WaylandPane>& pane : panes_) {
      pane->LeaveOutput(gone->output);
      FollowScale(*pane);
    }
  }
}

// A placed wallpaper may be given the keyboard's focus, but it takes no
// input.
void WaylandWindow::TakeInput() {
  const SurfaceLocator locate = [this](const wl_surface* Surface, double X, double Y) {
    return Locate(Surface, X, Y);
  };
  const std::vector<SeatInput> inputs = seats_.Settle(locate, EndsOnMotion());
  if (role_ == WaylandRole::Placed) return;
  for (const SeatInput& input : inputs) {
    switch (input.What) {
      case SeatInput::Kind::Key:
        QueueKey(input.Code, input.Shift);
        break;
      case SeatInput::Kind::Button:
        QueueButton(input.Button, input.Shift, input.X, input.Y);
        break;
      case SeatInput::Kind::Strayed:
        QueueClose();
    }
  }
}

// A layer is closed when its output goes, which is no reason to end; a
// round trip brings the output's removal, if that was the reason. Closed
// for any other, it ends a screensaver.
void WaylandWindow::LetClosedPanesGo() {
  const auto closed = [](const std::unique_ptr<WaylandPane>& pane) { return pane->Closed(); };
  if (std::ranges::none_of(panes_, closed)) return;
  connection_.Roundtrip();
  TakeGlobals();
  if (role_ == WaylandRole::Screensaver && std::ranges::any_of(panes_, closed)) QueueClose();
  std::erase_if(panes_, closed);
}

// A toplevel keeps the size of its first configure; a placed one, of the
// first that gives more than the unit it shows until then (which the
// compositor proposes back). A layer follows its output. Once every surface
// has had one, the animation is laid out over all of them, each at its
// density. A surface that comes later is shown at once.
void WaylandWindow::Configured(WaylandPane& Surface, int Width, int Height) {
  const bool unsized = Width <= 0 || Height <= 0;
  if (role_ == WaylandRole::Placed && !Surface.Configured() && (Width <= 1 || Height <= 1)) {
    return Surface.ShowUnsized(White());
  }
  const bool first = !Surface.Configured();
  if (first && Surface.AwaitsItsScale()) {
    Surface.Resize(Width, Height);
    Surface.FollowOutput();
    return Surface.ShowWhite(White());
  }
  if (first) Surface.Configure(DrawnAt(Surface));
  if (Surface.Screen() != nullptr) {
    Surface.Resize(Width, Height);
    Place(Surface);
  } else if (first) {
    if (!unsized) width_ = Width, height_ = Height;
    Surface.PlaceAt({0, 0, width_, height_});
  }
  if (laid_out_) return;
  if (!std::ranges::all_of(
          panes_, [](const std::unique_ptr<WaylandPane>& pane) { return pane->Configured(); }))
    return;
  Box layout;
  for (const std::unique_ptr<WaylandPane>& pane : panes_) layout = layout.Hull(pane->Place());
  left_ = layout.Left;
  top_ = layout.Top;
  LayOut();
  layout = {};
  for (const std::unique_ptr<WaylandPane>& pane : panes_) layout = layout.Hull(pane->Device());
  width_ = layout.Width();
  height_ = layout.Height();
  laid_out_ = true;
  Activated();
}

// The program's window has the design's pixels, repeated on a scaled
// output; anything else has those of its output, at the scale that the
// compositor prefers for it, or else at its output's whole scale.
Density WaylandWindow::DrawnAt(const WaylandPane& Surface) const {
  if (role_ == WaylandRole::Window) return Density();
  if (Surface.PreferredScale() > 0) return Density(Surface.PreferredScale());
  if (connection_.CompositorVersion() < WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) return Density();
  return Density::Integral(Surface.Screen() != nullptr ? Surface.Screen()->scale : toplevel_scale_);
}

// Where each configured surface lies among the animation's pixels.
void WaylandWindow::LayOut() {
  std::vector<WaylandPane*> configured;
  std::vector<DrawnArea> areas;
  for (const std::unique_ptr<WaylandPane>& pane : panes_) {
    if (!pane->Configured()) continue;
    configured.push_back(pane.get());
    areas.push_back({pane->Place(), pane->Drawn()});
  }
  const std::vector<Box> devices = DeviceLayout(areas, left_, top_);
  for (std::size_t i = 0; i < configured.size(); ++i) configured[i]->LayAt(devices[i]);
}

// A layer that moves or changes its size moves the layout.
void WaylandWindow::Place(WaylandPane& Layer) {
  if (Layer.FollowOutput() && laid_out_) LayOut();
}

std::optional<AnimationPoint> WaylandWindow::Locate(const wl_surface* Surface, double X,
                                                    double Y) const {
  for (const std::unique_ptr<WaylandPane>& pane : panes_) {
    if (const auto point = pane->Locate(Surface, X, Y)) return point;
  }
  return std::nullopt;
}

// The program's window: the largest scale of the outputs that it is on
// becomes its bands' from the next present on.
void WaylandWindow::FollowScale(WaylandPane& Surface) {
  if (role_ != WaylandRole::Window) return;
  Surface.Rescale(connection_.CompositorVersion() >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION
                      ? outputs_.LargestScale(Surface.Entered())
                      : 1);
}

void WaylandWindow::Present() {
  for (const std::unique_ptr<WaylandPane>& pane : panes_) Present(*pane);
}

// The pane shows the pictures as they are painted: the surface behind,
// while the one in front does not yet cover the window, then the one in
// front; the bands' commits take effect together, with the surface's.
void WaylandWindow::Present(WaylandPane& Surface) {
  if (!Surface.Configured() || !laid_out_) return;
  std::array<const ImageSurface*, 2> painted{};
  std::size_t count = 0;
  Repaint(
      width_, height_, [] {}, [&](const ImageSurface& Image, int) { painted[count++] = &Image; });
  Surface.Present(connection_, White(), std::span(painted.data(), count));
  connection_.Flush();
}

// The white that every pane stretches (WaylandPane::Back).
const ShmBuffer& WaylandWindow::White() {
  if (!white_) {
    white_ = std::make_unique<ShmBuffer>(connection_.Shm(), 9 * 4);
    white_->Shape({0, 0, 3, 3}, 1);
    std::fill_n(white_->Pixels().Pixels, 9, kXrgbWhite);
  }
  return *white_;
}
