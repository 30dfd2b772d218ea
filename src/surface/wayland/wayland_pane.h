// One surface of the Wayland window: a toplevel, or a layer over one output;
// its role, what the compositor says of it, and how it shows the pictures.
//
// What it promises: nothing attached before the first configure; the
// surface white, scaled up from one pixel, under bands of rows that show
// the pictures through subsurfaces just large enough for the ink in them,
// each of whose pixels is one of the output's where the pane is drawn at
// the output's density; no buffer written while the compositor holds it (a
// present waits, pending, until one is free). It alone holds its state: its
// listeners only record, the window takes what they recorded after each
// dispatch and tells the pane what that means for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "surface/wayland/device_layout.h"
#include "surface/wayland/shm_bands.h"
#include "surface/wayland/wayland_connection.h"
#include "surface/wayland/wayland_outputs.h"
#include "surface/wayland/wayland_seats.h"

struct wl_callback;
struct wl_subsurface;
struct wl_output;
struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;
struct zxdg_toplevel_decoration_v1;

class WaylandPane {
 public:
  // A surface for a toplevel, or for a layer over Screen.
  WaylandPane(const WaylandConnection& Connection, const WaylandOutput* Screen);
  ~WaylandPane();
  WaylandPane(const WaylandPane&) = delete;
  WaylandPane& operator=(const WaylandPane&) = delete;

  // How a toplevel is sized: at the design size; full screen on an output;
  // or as whoever places it says, taking no input.
  enum class Sizing { Design, FullScreen, Given };
  // A toplevel titled and named as the program, sized How; full screen on
  // On, where the compositor chooses if none.
  void BecomeToplevel(const WaylandConnection& Connection, Sizing How, wl_output* On);
  // A layer over the whole of its output: the background layer taking no
  // input for a wallpaper, else the overlay layer taking the keyboard.
  void BecomeLayer(const WaylandConnection& Connection, bool Wallpaper);
  // A toplevel Given its size shows one white unit until it has one: a
  // window with nothing attached is not mapped, and whoever sizes it would
  // never see it.
  void ShowUnsized(const ShmBuffer& White);

  // What the compositor said since the last call: the size a configure
  // proposes (acknowledged here), the outputs that it is on changed, the
  // toplevel asked to close.
  struct Proposal {
    int Width, Height;
  };
  std::optional<Proposal> TakeConfigure();
  bool TakeMoved() { return std::exchange(moved_, false); }
  bool TakeCloseRequest() { return std::exchange(asked_to_close_, false); }

  // Its first configure fixes the animation's pixels to one of the
  // compositor's units.
  void Configure(Density Drawn);
  // A compositor may prefer a scale for a layer only once it shows the
  // layer on its output (KWin 5.27 says 1 until then): whether it has yet
  // to, and meanwhile the layer is shown white over its place.
  bool AwaitsItsScale() const {
    return fractional_ != nullptr && screen_ != nullptr && entered_.empty();
  }
  void ShowWhite(const ShmBuffer& White);
  // The size of a layer shown white until its scale came, which has come:
  // to be configured with.
  std::optional<Proposal> ScaleCame() const;
  // A layer's size, from its configure; a toplevel's place, from the
  // animation's size.
  void Resize(int Width, int Height);
  void PlaceAt(const Box& Place);
  // A layer lies where its output does, at the size of its configure:
  // whether that moved it.
  bool FollowOutput();
  // Where it lies among the animation's pixels.
  void LayAt(const Box& Device);
  // Its bands' pixels to one of the animation's, each way.
  void Rescale(int Scale);
  void LeaveOutput(const wl_output* Output) { std::erase(entered_, Output); }
  // Shows the Painted pictures, the first over the whole of each band's ink
  // and each later one over its own rectangle; pending instead while a
  // band's every buffer is held.
  void Present(const WaylandConnection& Connection, const ShmBuffer& White,
               std::span<const ImageSurface* const> Painted);

  // The output that a layer covers; none for a toplevel.
  const WaylandOutput* Screen() const { return screen_; }
  bool Configured() const { return configured_; }
  bool Closed() const { return closed_; }
  // A present found every buffer of a band held: to be made once one is
  // free; or a new place or scale wants one.
  bool Pending() const { return pending_; }
  // The compositor asked for a frame since the pane last presented one:
  // something of it is shown.
  bool FrameWanted() const { return frame_wanted_; }
  // The scale that the compositor prefers for it, in 120ths (0 until it
  // says), where it speaks of fractional scales.
  int PreferredScale() const { return preferred_; }
  const std::vector<const wl_output*>& Entered() const { return entered_; }
  const Box& Place() const { return place_; }
  const Box& Device() const { return device_; }
  Density Drawn() const { return density_; }
  // Where a point of Surface, at X, Y of its units, lies in the animation,
  // if Surface is the pane's.
  std::optional<AnimationPoint> Locate(const wl_surface* Surface, double X, double Y) const;

 private:
  // Rows of the surface, shown through a subsurface of their own.
  struct Band;
  friend struct PaneListeners;

  // Input goes through Surface to what lies under it.
  static void TakeNoInput(const WaylandConnection& Connection, wl_surface* Surface);
  void DropBands();
  void Divide(const WaylandConnection& Connection);
  void Show(const WaylandConnection& Connection, Band& Rows,
            std::span<const ImageSurface* const> Painted);
  void Back(const ShmBuffer& White);

  const WaylandOutput* screen_;
  wl_surface* surface_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  xdg_surface* shell_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  wl_callback* frame_ = nullptr;
  // Where it lies in the compositor's layout (a toplevel at 0, 0), once
  // configured; where it lies among the animation's pixels, once laid out.
  Box place_;
  Box device_;
  // The size that a configure proposes; a layer's size.
  int proposed_width_ = 0, proposed_height_ = 0;
  int layer_width_ = 0, layer_height_ = 0;
  std::vector<const wl_output*> entered_;
  int scale_ = 1;
  Density density_;
  int preferred_ = 0;
  bool configured_ = false;
  // The white is stretched over its place.
  bool backed_ = false;
  bool pending_ = false;
  // What the compositor said, for the Take calls: the serial of a
  // configure to acknowledge, and the rest.
  std::optional<std::uint32_t> configure_;
  bool moved_ = false;
  bool asked_to_close_ = false;
  bool closed_ = false;
  bool frame_wanted_ = true;
  std::vector<std::unique_ptr<Band>> bands_;
};
