#include "image/StreamCopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vizo {

void CopyWordsPlain(uint32_t* dst, const uint32_t* src, size_t n) {
  if (n > 0) std::memcpy(dst, src, 4 * n);
}

void CopyWordsStreaming(uint32_t* dst, const uint32_t* src, size_t n) {
#if defined(__SSE2__)
  const auto word = [](uint32_t* to, const uint32_t* from) {
    int v;
    std::memcpy(&v, from, 4);
    _mm_stream_si32(reinterpret_cast<int*>(to), v);
  };
  size_t i = 0;
  // Vector stores need a 16-byte aligned destination.
  for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) word(dst + i, src + i);
  for (; i + 16 <= n; i += 16) {
    const auto* s = reinterpret_cast<const __m128i*>(src + i);
    auto* d = reinterpret_cast<__m128i*>(dst + i);
    const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
    const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
    _mm_stream_si128(d, a);
    _mm_stream_si128(d + 1, b);
    _mm_stream_si128(d + 2, c);
    _mm_stream_si128(d + 3, e);
  }
  for (; i + 4 <= n; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  }
  for (; i < n; ++i) word(dst + i, src + i);
  // Streaming stores are weakly ordered: fenced, so that whatever follows
  // (another thread handed the slot included) sees them.
  _mm_sfence();
#else
  CopyWordsPlain(dst, src, n);
#endif
}

}  // namespace vizo
