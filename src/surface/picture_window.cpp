/*
 * Carries a window from showing to Form_Activate, keeps its two image surfaces and which one is in
 * front, paints the client area from them, and holds input back until the system's dispatch has
 * returned. Run records the handlers, calls Show, waits in WaitUntilActivated, then calls Present
 * and Form_Activate; DeliverInput calls through the handlers that Run recorded. Raising a surface
 * draws it, makes it the front one and presents it. Keys, buttons and closes collect in inputs_;
 * only the first failure queued is kept, and DeliverInput throws it before it delivers anything.
 */
#include "surface/picture_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "surface/clock.h"

namespace {

struct Placement {
  int left, top, width, height;
};

// Left, top, width and height of pb(0) and pb(1), in that order of index.
constexpr std::array<Placement, 2> kDesignPlacement{{{150, 30, 316, 241}, {75, 115, 316, 241}}};

// How long a window waits to be shown and activated before the animation
// starts anyway: a desktop without a window manager may never say so. A
// window sized on activation waits on, a second at a time.
constexpr std::chrono::milliseconds kShowTimeout{2000};

}  // namespace

PictureWindow::PictureWindow(RandomSource& Random) : random_(Random) {
  for (int index = 0; index < 2; ++index) {
    const Placement& at = kDesignPlacement[index];
    // The raise callback draws the surface before making it front, which is what keeps the front
    // surface always drawn.
    images_[index] = std::make_unique<ImageSurface>(
        static_cast<std::int16_t>(index), at.left, at.top, at.width, at.height, [this, index] {
          Drawn(index);
          front_ = index;
          Raised(index);
        });
  }
}

void PictureWindow::Run(WindowEvents& Handlers) {
  handlers_ = &Handlers;
  Show();
  WaitUntilActivated();
  Present();
  Handlers.Form_Activate();
}

void PictureWindow::WaitUntilActivated() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kShowTimeout;
  // The clock is read again on each pass. A window sized on activation waits a second at a time
  // with no deadline; any other waits only for what is left of the timeout and stops at the
  // deadline even if Activated is never called.
  for (Clock::time_point now = Clock::now(); !activated_; now = Clock::now()) {
    if (SizedOnActivation()) {
      WaitEvents(1);
    } else if (now < deadline) {
      // For example, 500 ms after the start this waits at most 1.5 seconds.
      WaitEvents(std::chrono::duration<double>(deadline - now).count());
    } else {
      break;
    }
  }
}

Single PictureWindow::Timer() { return static_cast<float>(SecondsSinceMidnight()); }

void PictureWindow::Raised(int) { Present(); }

ImageSurface& PictureWindow::Image(Int16 Index) {
  if (Index != 0 && Index != 1) {
    throw SurfaceError("there is no surface pb(" + std::to_string(Index.Value()) + ")");
  }
  return *images_[Index.Value()];
}

const ImageSurface& PictureWindow::Drawn(int Index) {
  ImageSurface& image = *images_[std::size_t(Index)];
  image.Draw();
  return image;
}

void PictureWindow::Repaint(int Width, int Height, const std::function<void()>& White,
                            const PaintPicture& Picture) {
  const ImageSurface& front = Drawn(front_);
  // Until the front surface covers the area, white goes down first and then the surface behind, so
  // the front surface is painted last, over both.
  if (!front.Covers(Width, Height)) {
    White();
    Picture(Drawn(1 - front_), 1 - front_);
  }
  Picture(front, front_);
}

void PictureWindow::QueueKey(std::int16_t Code, std::int16_t Shift) {
  inputs_.push_back({Input::Kind::Key, Code, Shift});
}

// The handlers' numbers: left 1, right 2, middle 4, any other 8.
void PictureWindow::QueueButton(PressedButton Button, std::int16_t Shift, float X, float Y) {
  constexpr std::int16_t kCodes[] = {1, 2, 4, 8};
  // Indexed by the order of PressedButton: Left, Right, Middle, Other.
  inputs_.push_back({Input::Kind::Button, kCodes[static_cast<int>(Button)], Shift, X, Y});
}

void PictureWindow::QueueClose() { inputs_.push_back({Input::Kind::Close}); }

void PictureWindow::QueueFailure(const std::string& What) {
  if (failure_.empty()) failure_ = What;
}

void PictureWindow::DeliverInput() {
  // A pending failure is thrown and cleared before any input is delivered; the queued input stays
  // for a later call.
  if (!failure_.empty()) throw SurfaceError(std::exchange(failure_, {}));
  // The queue is taken out first, so input queued while handlers run waits for the next call, and
  // a handler that throws drops the rest of this batch.
  const std::vector<Input> inputs = std::exchange(inputs_, {});
  // The whole batch goes to the surface in front when delivery began, even if a handler raises the
  // other one.
  const auto front = static_cast<std::int16_t>(front_);
  for (const Input& input : inputs) {
    switch (input.What) {
      case Input::Kind::Key:
        handlers_->pb_KeyDown(front, input.Code, input.Shift);
        break;
      case Input::Kind::Button:
        handlers_->pb_MouseDown(front, input.Code, input.Shift, input.X, input.Y);
        break;
      case Input::Kind::Close:
        // End throws ProgramEnd, so nothing after a close is delivered.
        End();
    }
  }
}

std::int16_t PictureWindow::ShiftState(bool Shift, bool Control, bool Alt) {
  // For example, Shift with Alt gives 1 | 4 = 5.
  return static_cast<std::int16_t>((Shift ? 1 : 0) | (Control ? 2 : 0) | (Alt ? 4 : 0));
}

int PictureWindow::WaitMilliseconds(double Seconds) {
  // For example, 0.0004 s gives 1, 0.0123 s gives 13 and 2.5 s gives 1000.
  return static_cast<int>(std::clamp(std::ceil(Seconds * 1000), 1.0, 1000.0));
}
