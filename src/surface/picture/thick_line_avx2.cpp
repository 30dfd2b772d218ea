// The strokes' vector path: each row's span, a step's coverage and its
// blend in a few AVX2 instructions, the same IEEE operations in the same
// order as the plain path, so that both give the same pixels.
#include <immintrin.h>

#include "surface/picture/thick_line_steps.h"

namespace strokes {

// Four rows at once, one per 64-bit lane at Dy, Dy + 1, Dy + 2 and Dy + 3, doing what FindRows
// does for them. The aligned 16-byte stores need Index to be a multiple of four, as DrawPiece's r
// is.
[[gnu::target("avx2")]] void StrokePiece::VectorFindRows(RowBatch& Out, double Dy, int Width,
                                                         int LastStep, int Index) const {
  const __m256d dy = _mm256_add_pd(_mm256_set1_pd(Dy), _mm256_setr_pd(0, 1, 2, 3));
  // One side's boundary x = at + per_row × dy in all four rows.
  const auto x = [dy](const Bound& bound) __attribute__((target("avx2"))) {
    return _mm256_add_pd(_mm256_set1_pd(bound.at),
                         _mm256_mul_pd(_mm256_set1_pd(bound.per_row), dy));
  };
  const __m256d left = _mm256_max_pd(x(reach_.left[0]), x(reach_.left[1]));
  const __m256d right = _mm256_min_pd(x(reach_.right[0]), x(reach_.right[1]));
  // CeilWithin(left, 0, Width) and FloorWithin(right, -1, Width - 1).
  const __m256d above = _mm256_set1_pd(Width + 1.0), below = _mm256_set1_pd(-2.0);
  // CeilWithin's rounding: Width + 1 less the clamped value is never negative, so truncation
  // floors it. With left 2.3 and Width 10, 11 − 2.3 = 8.7 truncates to 8, and first below is 11 −
  // 8 = 3.
  const __m128i left_whole = _mm256_cvttpd_epi32(
      _mm256_sub_pd(above, _mm256_min_pd(_mm256_max_pd(left, _mm256_set1_pd(-1.0)), above)));
  // FloorWithin's rounding: the clamped value plus 2 is never negative. With right 5.7, 7.7
  // truncates to 7, and last below is 7 − 2 = 5.
  const __m128i right_whole = _mm256_cvttpd_epi32(
      _mm256_sub_pd(_mm256_min_pd(_mm256_max_pd(right, below), _mm256_set1_pd(Width)), below));
  const __m128i first = _mm_min_epi32(
      _mm_max_epi32(_mm_sub_epi32(_mm_set1_epi32(Width + 1), left_whole), _mm_setzero_si128()),
      _mm_set1_epi32(Width));
  // Rows above top or below bottom hold no pixels. The permute gathers the low half of each 64-bit
  // mask into four 32-bit lanes.
  const __m128i outside = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(
          _mm256_or_pd(_mm256_cmp_pd(dy, _mm256_set1_pd(reach_.top), _CMP_LT_OQ),
                       _mm256_cmp_pd(dy, _mm256_set1_pd(reach_.bottom), _CMP_GT_OQ))),
      _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
  // Such rows get last = −1, as RowSpan gives them.
  const __m128i last = _mm_blendv_epi8(
      _mm_min_epi32(
          _mm_max_epi32(_mm_sub_epi32(right_whole, _mm_set1_epi32(2)), _mm_set1_epi32(-1)),
          _mm_set1_epi32(Width - 1)),
      _mm_set1_epi32(-1), outside);
  _mm_store_si128(reinterpret_cast<__m128i*>(Out.first + Index), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(Out.last + Index), last);
  // The first step starts no later than LastStep, so its eight pixels stay within the row's
  // stride.
  _mm_store_si128(reinterpret_cast<__m128i*>(Out.at + Index),
                  _mm_min_epi32(first, _mm_set1_epi32(LastStep)));
  // The terms are worked out in double and only then rounded to float, as FindRows does.
  const __m256d along =
      _mm256_sub_pd(_mm256_mul_pd(dy, _mm256_set1_pd(uy_)), _mm256_set1_pd(fraction_ux_));
  const __m256d across =
      _mm256_add_pd(_mm256_mul_pd(dy, _mm256_set1_pd(ux_)), _mm256_set1_pd(fraction_uy_));
  _mm_store_ps(Out.along + Index, _mm256_cvtpd_ps(along));
  _mm_store_ps(Out.across + Index, _mm256_cvtpd_ps(across));
}

[[gnu::target("avx2")]] void StrokePiece::VectorCover(int X, float Along, float Across, int First,
                                                      int Last, Alphas& Out) const {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // x' as float. These are small whole numbers, so the conversion is exact.
  const __m256 x = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(X - column_), lane));
  const __m256 s = _mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(static_cast<float>(ux_))),
                                 _mm256_set1_ps(Along));
  const __m256 c = _mm256_sub_ps(_mm256_mul_ps(x, _mm256_set1_ps(static_cast<float>(uy_))),
                                 _mm256_set1_ps(Across));
  const __m256 zero = _mm256_setzero_ps();
  // Flipping the sign bit gives −s, as the plain path's negation does.
  const __m256 minus_s = _mm256_xor_ps(s, _mm256_set1_ps(-0.0F));
  const __m256 beyond = _mm256_sub_ps(s, _mm256_set1_ps(static_cast<float>(length_)));
  const __m256 e = _mm256_max_ps(_mm256_max_ps(minus_s, beyond), zero);
  const __m256 distance = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(e, e), _mm256_mul_ps(c, c)));
  const __m256 coverage = _mm256_min_ps(
      _mm256_max_ps(_mm256_sub_ps(_mm256_set1_ps(static_cast<float>(outer_)), distance), zero),
      _mm256_set1_ps(1.0F));
  // Lanes outside [First, Last] are masked to 0 after their coverage has been worked out.
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(First - X), lane),
                                          _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(Last - X)));
  // Truncating coverage × 255 + 0.5 rounds it, as the plain path's cast does. Coverage lies in [0,
  // 1], so alpha lies in [0, 255].
  const __m256i alpha = _mm256_andnot_si256(
      outside, _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(coverage, _mm256_set1_ps(255)),
                                                 _mm256_set1_ps(0.5F))));
  // The eight alphas fit the 16-bit lanes of Alphas unchanged.
  _mm_store_si128(
      reinterpret_cast<__m128i*>(Out.lane),
      _mm_packus_epi32(_mm256_castsi256_si128(alpha), _mm256_extracti128_si256(alpha, 1)));
}

namespace {

[[gnu::target("avx2")]] void VectorBlend(std::uint8_t* Pixels, const Alphas& Alpha,
                                         std::uint8_t Gray) {
  const __m128i alpha = _mm_load_si128(reinterpret_cast<const __m128i*>(Alpha.lane));
  // The eight pixels are widened to 16 bits each.
  const __m128i under = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<__m128i*>(Pixels)));
  // The largest sum is 255 × 255 + 128 = 65153, so the 16-bit lanes hold it unsigned. Each product
  // is at most 65025, so mullo's low half is exact.
  const __m128i mixed = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_set1_epi16(Gray), alpha),
                    _mm_mullo_epi16(under, _mm_sub_epi16(_mm_set1_epi16(255), alpha))),
      _mm_set1_epi16(128));
  // (mixed + mixed / 256) / 256 divides by 255, rounded. For gray 0 at alpha 255 over 200, mixed
  // is 128 and the result is 0.
  const __m128i out = _mm_srli_epi16(_mm_add_epi16(mixed, _mm_srli_epi16(mixed, 8)), 8);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(Pixels), _mm_packus_epi16(out, out));
}

// The vector path, as the drawing takes it.
struct Vector {
  // Each adapter carries the avx2 target, so the always-inline drawing can inline into it.
  [[gnu::target("avx2")]] static void FindRows(const StrokePiece& piece, RowBatch& Out, double Dy,
                                               int Width, int LastStep, int Index) {
    piece.VectorFindRows(Out, Dy, Width, LastStep, Index);
  }
  [[gnu::target("avx2")]] static void Cover(const StrokePiece& piece, int X, float Along,
                                            float Across, int First, int Last, Alphas& Out) {
    piece.VectorCover(X, Along, Across, First, Last, Out);
  }
  [[gnu::target("avx2")]] static void Blend(std::uint8_t* Pixels, const Alphas& Alpha,
                                            std::uint8_t Gray) {
    VectorBlend(Pixels, Alpha, Gray);
  }
};

}  // namespace

// The whole drawing, compiled for AVX2. It runs only where HasAvx2 holds, as DrawThickLines
// checks.
[[gnu::target("avx2")]] void DrawPiecesVector(const PixelRows& Image,
                                              std::span<const LinePiece> Lines, InkRows& Ink) {
  DrawPieces<Vector>(Image, Lines, Ink);
}

}  // namespace strokes
