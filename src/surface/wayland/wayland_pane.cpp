#include "surface/wayland/wayland_pane.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "surface/platform.h"
#include "surface/wayland/wayland_protocols.h"

struct WaylandPane::Band {
  wl_surface* surface = nullptr;
  wl_subsurface* subsurface = nullptr;
  // Where its pixels are not whole units: what shows them at their size in
  // units.
  wp_viewport* viewport = nullptr;
  // Its rows of the window, all the way across its surface, and the box
  // that holds every box it may show (its rows, grown to whole units).
  Box area, most;
  // The box of the window that it shows, empty while it shows nothing; the
  // box that the next present will show.
  Box shown, wanted;
  BufferRing<ShmBuffer> buffers;

  ~Band() {
    if (viewport != nullptr) wp_viewport_destroy(viewport);
    wl_subsurface_destroy(subsurface);
    wl_surface_destroy(surface);
  }
  // A buffer as large as the band at Scale, for BufferRing.
  std::function<std::unique_ptr<ShmBuffer>()> Maker(wl_shm* Shm, int Scale) const {
    const std::size_t bytes =
        std::size_t(most.Width()) * std::size_t(most.Height()) * std::size_t(Scale * Scale) * 4;
    return [Shm, bytes] { return std::make_unique<ShmBuffer>(Shm, bytes); };
  }
};

// The surfaces' C callbacks: they only record what happened, for the
// window's Settle.
struct PaneListeners {
  static void SurfaceConfigure(void* Data, xdg_surface*, std::uint32_t Serial) {
    static_cast<WaylandPane*>(Data)->configure_ = Serial;
  }
  static constexpr xdg_surface_listener kSurface{SurfaceConfigure};

  static void ToplevelConfigure(void* Data, xdg_toplevel*, std::int32_t Width, std::int32_t Height,
                                wl_array*) {
    auto* pane = static_cast<WaylandPane*>(Data);
    pane->proposed_width_ = Width;
    pane->proposed_height_ = Height;
  }
  static void Close(void* Data, xdg_toplevel*) {
    static_cast<WaylandPane*>(Data)->asked_to_close_ = true;
  }
  static constexpr xdg_toplevel_listener kToplevel{ToplevelConfigure, Close, Ignore, Ignore};

  static constexpr zxdg_toplevel_decoration_v1_listener kDecoration{Ignore};

  static void LayerConfigure(void* Data, zwlr_layer_surface_v1*, std::uint32_t Serial,
                             std::uint32_t Width, std::uint32_t Height) {
    auto* pane = static_cast<WaylandPane*>(Data);
    pane->configure_ = Serial;
    pane->proposed_width_ = int(Width);
    pane->proposed_height_ = int(Height);
  }
  static void LayerClosed(void* Data, zwlr_layer_surface_v1*) {
    static_cast<WaylandPane*>(Data)->closed_ = true;
  }
  static constexpr zwlr_layer_surface_v1_listener kLayer{LayerConfigure, LayerClosed};

  // The compositor would show a new frame of the pane: some of it is seen.
  static void FrameWanted(void* Data, wl_callback*, std::uint32_t) {
    static_cast<WaylandPane*>(Data)->frame_wanted_ = true;
  }
  static constexpr wl_callback_listener kFrame{FrameWanted};

  static void OnOutput(void* Data, wl_surface*, wl_output* Output) {
    auto* pane = static_cast<WaylandPane*>(Data);
    pane->entered_.push_back(Output);
    pane->moved_ = true;
  }
  static void OffOutput(void* Data, wl_surface*, wl_output* Output) {
    auto* pane = static_cast<WaylandPane*>(Data);
    std::erase(pane->entered_, Output);
    pane->moved_ = true;
  }
  static void PreferredScale(void* Data, wp_fractional_scale_v1*, std::uint32_t Per120) {
    static_cast<WaylandPane*>(Data)->preferred_ = int(Per120);
  }
  static constexpr wp_fractional_scale_v1_listener kFractional{PreferredScale};

  // Its handlers set by name: a newer libwayland's table has members for
  // events of versions newer than the one bound, which are never sent.
  static constexpr wl_surface_listener kWlSurface = [] {
    wl_surface_listener listener{};
    listener.enter = OnOutput;
    listener.leave = OffOutput;
    return listener;
  }();
};

WaylandPane::WaylandPane(const WaylandConnection& Connection, const WaylandOutput* Screen)
    : screen_(Screen) {
  surface_ = wl_compositor_create_surface(Connection.Compositor());
  wl_surface_add_listener(surface_, &PaneListeners::kWlSurface, this);
  viewport_ = wp_viewporter_get_viewport(Connection.Viewporter(), surface_);
  if (Connection.FractionalScales() != nullptr) {
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(Connection.FractionalScales(),
                                                                      surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &PaneListeners::kFractional, this);
  }
}

WaylandPane::~WaylandPane() {
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  bands_.clear();
  if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (shell_ != nullptr) xdg_surface_destroy(shell_);
  if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
  wp_viewport_destroy(viewport_);
  wl_surface_destroy(surface_);
}

void WaylandPane::BecomeToplevel(const WaylandConnection& Connection, Sizing How, wl_output* On) {
  shell_ = xdg_wm_base_get_xdg_surface(Connection.WmBase(), surface_);
  xdg_surface_add_listener(shell_, &PaneListeners::kSurface, this);
  toplevel_ = xdg_surface_get_toplevel(shell_);
  xdg_toplevel_add_listener(toplevel_, &PaneListeners::kToplevel, this);
  xdg_toplevel_set_title(toplevel_, kTitle);
  xdg_toplevel_set_app_id(toplevel_, kApplicationId);
  if (How == Sizing::FullScreen) xdg_toplevel_set_fullscreen(toplevel_, On);
  if (How == Sizing::Design) {
    xdg_toplevel_set_min_size(toplevel_, kDesignWidth, kDesignHeight);
    xdg_toplevel_set_max_size(toplevel_, kDesignWidth, kDesignHeight);
  }
  if (How == Sizing::Given) TakeNoInput(Connection, surface_);
  if (Connection.Decorations() != nullptr) {
    decoration_ =
        zxdg_decoration_manager_v1_get_toplevel_decoration(Connection.Decorations(), toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &PaneListeners::kDecoration, this);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
  }
  wl_surface_commit(surface_);
}

// A wallpaper lies on the background layer, under the compositor's other
// layer clients (a bar, a panel), unless the compositor's own desktop lies
// there too and would be raised over it: then on the layer just above.
void WaylandPane::BecomeLayer(const WaylandConnection& Connection, bool Wallpaper) {
  const zwlr_layer_shell_v1_layer wallpaper = Connection.DesktopOnBackground()
                                                  ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM
                                                  : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
  layer_ = zwlr_layer_shell_v1_get_layer_surface(
      Connection.LayerShell(), surface_, screen_->output,
      Wallpaper ? wallpaper : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kApplicationId);
  zwlr_layer_surface_v1_add_listener(layer_, &PaneListeners::kLayer, this);
  zwlr_layer_surface_v1_set_anchor(
      layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
  if (Wallpaper) {
    TakeNoInput(Connection, surface_);
  } else {
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  }
  wl_surface_commit(surface_);
}

void WaylandPane::TakeNoInput(const WaylandConnection& Connection, wl_surface* Surface) {
  wl_region* nowhere = wl_compositor_create_region(Connection.Compositor());
  wl_surface_set_input_region(Surface, nowhere);
  wl_region_destroy(nowhere);
}

void WaylandPane::ShowUnsized(const ShmBuffer& White) {
  place_ = {0, 0, 1, 1};
  ShowWhite(White);
}

void WaylandPane::ShowWhite(const ShmBuffer& White) {
  Back(White);
  backed_ = false;
  wl_surface_commit(surface_);
}

std::optional<WaylandPane::Proposal> WaylandPane::ScaleCame() const {
  if (configured_ || screen_ == nullptr || layer_width_ == 0 || AwaitsItsScale()) {
    return std::nullopt;
  }
  return Proposal{layer_width_, layer_height_};
}

std::optional<WaylandPane::Proposal> WaylandPane::TakeConfigure() {
  const std::optional<std::uint32_t> serial = std::exchange(configure_, std::nullopt);
  if (!serial) return std::nullopt;
  if (layer_ != nullptr) {
    zwlr_layer_surface_v1_ack_configure(layer_, *serial);
  } else {
    xdg_surface_ack_configure(shell_, *serial);
  }
  return Proposal{proposed_width_, proposed_height_};
}

void WaylandPane::Configure(Density Drawn) {
  configured_ = true;
  density_ = Drawn;
}

void WaylandPane::Resize(int Width, int Height) {
  layer_width_ = Width;
  layer_height_ = Height;
}

void WaylandPane::PlaceAt(const Box& Place) { place_ = Place; }

bool WaylandPane::FollowOutput() {
  const Box place{screen_->x, screen_->y, screen_->x + layer_width_, screen_->y + layer_height_};
  if (place == place_) return false;
  place_ = place;
  backed_ = false;
  pending_ = true;
  return true;
}

void WaylandPane::DropBands() { bands_.clear(); }

// One that lies elsewhere now gets new bands.
void WaylandPane::LayAt(const Box& Device) {
  if (Device == device_) return;
  device_ = Device;
  DropBands();
  pending_ = true;
}

// Destroying a buffer that the compositor still holds is sound as long as
// nothing writes into it again.
void WaylandPane::Rescale(int Scale) {
  if (Scale == scale_) return;
  scale_ = Scale;
  DropBands();
  pending_ = configured_;
}

std::optional<AnimationPoint> WaylandPane::Locate(const wl_surface* Surface, double X,
                                                  double Y) const {
  if (Surface != surface_) return std::nullopt;
  const double pixels = double(density_.Per120()) / Density::kOne;
  return AnimationPoint{static_cast<float>(device_.Left + X * pixels),
                        static_cast<float>(device_.Top + Y * pixels)};
}

void WaylandPane::Present(const WaylandConnection& Connection, const ShmBuffer& White,
                          std::span<const ImageSurface* const> Painted) {
  if (bands_.empty()) Divide(Connection);
  pending_ = false;
  for (const std::unique_ptr<Band>& band : bands_) {
    Box ink;
    for (const ImageSurface* image : Painted) ink = ink.Hull(InkIn(*image, band->area));
    band->wanted = AlignedToUnits(ink, density_, device_);
    if (!band->wanted.Empty() && !band->buffers.Free(band->Maker(Connection.Shm(), scale_))) {
      pending_ = true;
    }
  }
  if (pending_) return;
  for (const std::unique_ptr<Band>& band : bands_) Show(Connection, *band, Painted);
  Back(White);
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &PaneListeners::kFrame, this);
  frame_wanted_ = false;
  wl_surface_commit(surface_);
}

// Bands across the whole of the surface. Where a unit is a whole number of
// the animation's pixels, that is the bands' buffer scale; where it is not,
// each band's viewport shows its pixels at their size in units.
void WaylandPane::Divide(const WaylandConnection& Connection) {
  const int buffer_scale = scale_ * (density_.IsIntegral() ? density_.Unit() : 1);
  for (const Box& area : BandAreas(device_)) {
    Band& band = *bands_.emplace_back(std::make_unique<Band>());
    band.area = area;
    band.most = AlignedToUnits(area, density_, device_);
    band.surface = wl_compositor_create_surface(Connection.Compositor());
    TakeNoInput(Connection, band.surface);
    if (buffer_scale > 1) wl_surface_set_buffer_scale(band.surface, buffer_scale);
    if (!density_.IsIntegral())
      band.viewport = wp_viewporter_get_viewport(Connection.Viewporter(), band.surface);
    band.subsurface =
        wl_subcompositor_get_subsurface(Connection.Subcompositor(), band.surface, surface_);
  }
}

// Shows the band's wanted box of the pictures, or nothing where it has no
// ink. The surface under it is damaged where the band was too, since not
// every compositor repaints what a subsurface no longer covers.
void WaylandPane::Show(const WaylandConnection& Connection, Band& Rows,
                       std::span<const ImageSurface* const> Painted) {
  const Box old = density_.UnitsAround(Rows.shown.Offset(-device_.Left, -device_.Top));
  if (!old.Empty()) {
    wl_surface_damage(surface_, old.Left, old.Top, old.Width(), old.Height());
  }
  if (Rows.wanted.Empty()) {
    if (!Rows.shown.Empty()) {
      wl_surface_attach(Rows.surface, nullptr, 0, 0);
      wl_surface_commit(Rows.surface);
    }
    Rows.shown = {};
    return;
  }
  ShmBuffer& buffer = *Rows.buffers.Attach(Rows.Maker(Connection.Shm(), scale_));
  buffer.Shape(Rows.wanted, scale_);
  for (std::size_t i = 0; i < Painted.size(); ++i) {
    const ImageSurface& image = *Painted[i];
    const PixelRows pixels = image.Rows();
    const Box rectangle = Box{0, 0, pixels.Width, pixels.Height}.Offset(image.Left(), image.Top());
    Convert(buffer.Pixels(), pixels, image.Left(), image.Top(),
            i == 0 ? Rows.wanted : rectangle.Meet(Rows.wanted));
  }
  const Box at = density_.UnitsAround(Rows.wanted.Offset(-device_.Left, -device_.Top));
  wl_surface_attach(Rows.surface, buffer.Buffer(), 0, 0);
  if (Rows.viewport != nullptr) wp_viewport_set_destination(Rows.viewport, at.Width(), at.Height());
  wl_surface_damage(Rows.surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(Rows.surface);
  wl_subsurface_set_position(Rows.subsurface, at.Left, at.Top);
  Rows.shown = Rows.wanted;
}

// The white pixel in the middle of a white 3 × 3, stretched over the
// surface's place: a compositor that filters as it stretches finds white
// around it too.
void WaylandPane::Back(const ShmBuffer& White) {
  if (backed_) return;
  wl_surface_attach(surface_, White.Buffer(), 0, 0);
  wp_viewport_set_source(viewport_, wl_fixed_from_int(1), wl_fixed_from_int(1),
                         wl_fixed_from_int(1), wl_fixed_from_int(1));
  const int width = place_.Width();
  const int height = place_.Height();
  wp_viewport_set_destination(viewport_, width, height);
  // A toplevel is the white surface, whatever its bands: Weston takes a
  // band's new place with its old size in the bounds it would use instead.
  if (shell_ != nullptr) xdg_surface_set_window_geometry(shell_, 0, 0, width, height);
  wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
  backed_ = true;
}
