// The colour views cheap enough to apply in registers, as the AVX2 kernels
// do: invert and greyscale of eight toned words. Included only by files built
// with -mavx2; everything here has internal linkage (see Avx2Tone.h).
#pragma once

#if !defined(__AVX2__)
#error "Avx2View.h is only for files built with -mavx2"
#endif

#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// Which view a kernel applies in its registers; kOther leaves it to viewRow.
enum ViewMode { kPlain, kInverted, kGreyed, kOther };

inline ViewMode ViewModeOf(const ViewArgs* v) {
  if (!v || v->kind == ViewArgs::kNone) return kPlain;
  return v->kind == ViewArgs::kInvert ? kInverted : v->kind == ViewArgs::kGrey ? kGreyed : kOther;
}

// Eight words with the fourth byte 0 or not (it is ignored), viewed; the
// fourth byte comes out 0.
template <ViewMode V>
inline __m256i ViewWords(__m256i px) {
  if (V == kInverted) return _mm256_andnot_si256(px, _mm256_set1_epi32(0x00FFFFFF));
  if (V != kGreyed) return px;
  // 19 b + 54 r from the 16-bit halves b and r of each word, 183 g from its
  // second byte (the fourth, beside it, has weight 0): exact 32-bit sums.
  // sum + 128 is below 2^16, so its second byte is (sum + 128) >> 8, which
  // the shuffle puts into all three channels.
  const __m256i rb = _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF));
  const __m256i g = _mm256_srli_epi16(px, 8);
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rb, _mm256_set1_epi32(54 << 16 | 19)),
                                       _mm256_madd_epi16(g, _mm256_set1_epi32(183)));
  const __m256i spread = _mm256_setr_epi8(1, 1, 1, -1, 5, 5, 5, -1, 9, 9, 9, -1, 13, 13, 13, -1,
                                          1, 1, 1, -1, 5, 5, 5, -1, 9, 9, 9, -1, 13, 13, 13, -1);
  return _mm256_shuffle_epi8(_mm256_add_epi32(sum, _mm256_set1_epi32(128)), spread);
}

}  // namespace
}  // namespace vizo::rows
