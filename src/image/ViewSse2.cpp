// The colour views in SSE2. A simulation's table lookups are scalar; the
// vectors find the stretches of eight words that need none.
#include <emmintrin.h>

#include <cstring>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// y = (19 b + 183 g + 54 r + 128) >> 8 of four words, as y in every channel.
inline __m128i Grey4(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_setr_epi16(19, 183, 54, 0, 19, 183, 54, 0);
  // Per pixel two 32-bit lanes, 19 b + 183 g and 54 r; the odd lane added to the even one.
  __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights);
  __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights);
  lo = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
  hi = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
  const __m128i sums = _mm_unpacklo_epi64(_mm_shuffle_epi32(lo, 0x08), _mm_shuffle_epi32(hi, 0x08));
  const __m128i y = _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(128)), 8);
  return _mm_or_si128(_mm_or_si128(y, _mm_slli_epi32(y, 8)), _mm_slli_epi32(y, 16));
}

template <typename F>
inline void EachFour(uint32_t* words, int32_t n, F f) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(words + i);
    _mm_storeu_si128(p, f(_mm_loadu_si128(p)));
  }
  if (i < n) {
    uint32_t rest[4] = {};
    std::memcpy(rest, words + i, static_cast<size_t>(n - i) * 4);
    __m128i* p = reinterpret_cast<__m128i*>(rest);
    _mm_storeu_si128(p, f(_mm_loadu_si128(p)));
    std::memcpy(words + i, rest, static_cast<size_t>(n - i) * 4);
  }
}

// Eight words at p all equal to v.
inline bool Same8(const uint32_t* p, __m128i v) {
  const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
  const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), v);
  return _mm_movemask_epi8(_mm_and_si128(a, b)) == 0xFFFF;
}

// As ViewAvx2.cpp: stretches equal to the last word looked up are stored from
// a register, the others looked up up to the next stretch of one word.
void Simulate(uint32_t* words, int32_t n, const ViewArgs* view) {
  if (n <= 0) return;
  // The last word looked up and its view; any word with its view will do to start.
  uint32_t last = words[0], viewed = last;
  SimulateWords(&viewed, 1, view);
  __m128i in = _mm_set1_epi32(static_cast<int>(last)), out = _mm_set1_epi32(static_cast<int>(viewed));
  int32_t i = 0;
  while (i + 8 <= n) {
    if (Same8(words + i, in)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), out);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i + 4), out);
      i += 8;
      continue;
    }
    int32_t j = i + 8;
    while (j + 8 <= n && !Same8(words + j, _mm_set1_epi32(static_cast<int>(words[j])))) j += 8;
    last = words[j - 1];
    SimulateWords(words + i, j - i, view);
    in = _mm_set1_epi32(static_cast<int>(last));
    out = _mm_set1_epi32(static_cast<int>(words[j - 1]));
    i = j;
  }
  SimulateWords(words + i, n - i, view);
}

}  // namespace

void ViewRowSse2(uint32_t* words, int32_t n, const ViewArgs* view) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  switch (view->kind) {
    case ViewArgs::kInvert:
      EachFour(words, n, [&](__m128i v) { return _mm_andnot_si128(v, colour); });
      return;
    case ViewArgs::kGrey:
      EachFour(words, n, Grey4);
      return;
    case ViewArgs::kNone:
      return;
    default:
      Simulate(words, n, view);
      return;
  }
}

}  // namespace vizo::rows
