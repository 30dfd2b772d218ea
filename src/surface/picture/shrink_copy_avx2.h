// The shrunk copy's vector path, for processors with AVX2. It gives the
// same pixels as the plain path; builds for other processors have none.
#pragma once

#include <cstdint>

// The shrunk copy's weights are out of 1 << kShrinkWeightBits.
inline constexpr int kShrinkWeightBits = 6;

// Sixteen neighbouring output columns of the vector path, eight in each
// 128-bit half: the sixteen source pixels from base[half] hold the taps of
// that half's eight columns; the shuffle puts each column's two taps side by
// side and the weights (out of 64) go with them.
struct ShrinkStep {
  int base[2];
  alignas(32) std::int8_t shuffle[32];
  alignas(32) std::int8_t weights[32];
};

#if defined(BOSKA_AVX2)

// Mixes row1 into row0 with the weight out of 64, from the left, 32 pixels a
// step, while asking for the row next below: returns how many pixels it did.
int VectorMixRows(const std::uint8_t* Row0, const std::uint8_t* Row1, const std::uint8_t* Next,
                  std::uint8_t* Out, int Count, int Weight);

// Writes sixteen output pixels a step from Row after the Steps' plan,
// streaming them past the caches when Stream says so.
void VectorMixColumns(const std::uint8_t* Row, std::uint8_t* Out, const ShrinkStep* Steps,
                      int Count, bool Stream);

// Orders the streaming writes before whatever follows the copy.
void FinishStreaming();

#else
inline int VectorMixRows(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                         std::uint8_t*, int, int) {
  return 0;
}
inline void VectorMixColumns(const std::uint8_t*, std::uint8_t*, const ShrinkStep*, int, bool) {}
inline void FinishStreaming() {}

#endif
