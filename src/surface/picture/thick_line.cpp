// The strokes. Pieces are set up sixteen at a time and drawn one after the
// other, each in batches of rows, each row's pixels eight at a time (a
// step). Most rows of a plant's pieces take one step: for a batch, the
// rows' spans are found first, four rows at a time, then each row's first
// step's coverage, then its blend, in loops whose rows do not wait for one
// another, so that the processor works on several rows at once; what is
// left of longer rows follows. The vector path does each of the three in a
// few AVX2 instructions, the plain path number by number; both do the same
// IEEE operations in the same order, so they give the same pixels.
#include "surface/picture/thick_line.h"

#include "surface/picture/thick_line_steps.h"

namespace strokes {
namespace {

// The plain path, as the drawing takes it.
struct Plain {
  static void FindRows(const StrokePiece& piece, RowBatch& Out, double Dy, int Width, int LastStep,
                       int Index) {
    piece.FindRows(Out, Dy, Width, LastStep, Index);
  }
  static void Cover(const StrokePiece& piece, int X, float Along, float Across, int First, int Last,
                    Alphas& Out) {
    piece.Cover(X, Along, Across, First, Last, Out);
  }
  static void Blend(std::uint8_t* Pixels, const Alphas& Alpha, std::uint8_t Gray) {
    strokes::Blend(Pixels, Alpha, Gray);
  }
};

}  // namespace

void DrawPiecesPlain(const PixelRows& Image, std::span<const LinePiece> Lines, InkRows& Ink) {
  DrawPieces<Plain>(Image, Lines, Ink);
}

}  // namespace strokes

void DrawThickLines(const PixelRows& Image, std::span<const LinePiece> Lines, InkRows& Ink,
                    [[maybe_unused]] PixelPath Use) {
#if defined(BOSKA_AVX2)
  static const bool vector = HasAvx2();
  if (Use == PixelPath::Fastest && vector) return strokes::DrawPiecesVector(Image, Lines, Ink);
#endif
  strokes::DrawPiecesPlain(Image, Lines, Ink);
}
