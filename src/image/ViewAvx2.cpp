// The colour views in AVX2. Built with -mavx2 and only reached after the
// processor has reported AVX2, so this file includes intrinsics and plain
// declarations only. A simulation's lookups are scalar: on the processors
// measured, loads one at a time beat gathers of eight.
#include <immintrin.h>

#include "image/Avx2View.h"
#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// A simulation: stretches of eight words equal to the last one looked up are
// stored from a register; the others, up to the next stretch that is one word
// throughout, are looked up word by word.
void Simulate(uint32_t* words, int32_t n, const ViewArgs* view) {
  if (n <= 0) return;
  // The last word looked up and its view; any word with its view will do to start.
  uint32_t last = words[0], viewed = last;
  SimulateWords(&viewed, 1, view);
  const auto load = [&](int32_t i) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)); };
  const auto same = [](__m256i a, __m256i b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; };
  __m256i in = _mm256_set1_epi32(static_cast<int>(last)), out = _mm256_set1_epi32(static_cast<int>(viewed));
  int32_t i = 0;
  while (i + 8 <= n) {
    if (same(load(i), in)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), out);
      i += 8;
      continue;
    }
    int32_t j = i + 8;
    while (j + 8 <= n && !same(load(j), _mm256_set1_epi32(static_cast<int>(words[j])))) j += 8;
    last = words[j - 1];
    SimulateWords(words + i, j - i, view);
    in = _mm256_set1_epi32(static_cast<int>(last));
    out = _mm256_set1_epi32(static_cast<int>(words[j - 1]));
    i = j;
  }
  SimulateWords(words + i, n - i, view);
}

template <typename F>
inline void EachEight(uint32_t* words, int32_t n, const F& f) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(words + i);
    _mm256_storeu_si256(p, f(_mm256_loadu_si256(p)));
  }
  if (i < n) {
    alignas(32) uint32_t rest[8] = {};
    for (int32_t j = 0; i + j < n; ++j) rest[j] = words[i + j];
    __m256i* p = reinterpret_cast<__m256i*>(rest);
    _mm256_store_si256(p, f(_mm256_load_si256(p)));
    for (int32_t j = 0; i + j < n; ++j) words[i + j] = rest[j];
  }
}

}  // namespace

void ViewRowAvx2(uint32_t* words, int32_t n, const ViewArgs* view) {
  switch (view->kind) {
    case ViewArgs::kNone:
      return;
    case ViewArgs::kInvert:
      EachEight(words, n, ViewWords<kInverted>);
      return;
    case ViewArgs::kGrey:
      EachEight(words, n, ViewWords<kGreyed>);
      return;
    default:
      Simulate(words, n, view);
      return;
  }
}

}  // namespace vizo::rows
