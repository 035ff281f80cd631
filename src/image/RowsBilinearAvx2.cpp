// The separable bilinear zoom in AVX2: the horizontal and vertical steps.
// Built with -mavx2 and only reached after the processor has reported AVX2, so
// this file includes nothing that could emit a shared inline function:
// intrinsics, Avx2Tone.h and its own static helpers only.
//
// A horizontal row is kept channel by channel rather than pixel by pixel, in
// groups of 16 output pixels (48 words, each top - 32640 as a signed 16-bit
// value, ROUNDING.md):
//   words  0..15  channels 0 and 1 of pixels 0..7:
//                 [c0 p0-3, c1 p0-3 | c0 p4-7, c1 p4-7]
//   words 16..31  the same for pixels 8..15
//   words 32..47  channel 2: [p0-3, p8-11 | p4-7, p12-15]
// The fourth channel is not kept at all. Interleaved with the other row by
// one unpack each, every pmaddwd then gives one channel of eight pixels in
// pixel order, so the three channels of a pixel meet in the same 32-bit lane
// of three vectors and one word blend and one byte shuffle put them together.
#include <immintrin.h>

#include "image/Avx2Tone.h"
#include "image/Avx2View.h"
#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

constexpr int32_t kGroup = 16;       // output pixels per group
constexpr int32_t kGroupWords = 48;  // words per group

// One group of two horizontal rows, interleaved for pmaddwd: q[h][c] holds the
// (top, bottom) pairs of channel c of pixels 8h..8h + 7, in pixel order.
struct Group {
  __m256i q[2][3];
};

inline __m256i Load(const uint16_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

inline Group LoadGroup(const uint16_t* top, const uint16_t* bottom) {
  const __m256i ta = Load(top), tb = Load(top + 16), tc = Load(top + 32);
  const __m256i ba = Load(bottom), bb = Load(bottom + 16), bc = Load(bottom + 32);
  Group g;
  g.q[0][0] = _mm256_unpacklo_epi16(ta, ba);
  g.q[0][1] = _mm256_unpackhi_epi16(ta, ba);
  g.q[0][2] = _mm256_unpacklo_epi16(tc, bc);
  g.q[1][0] = _mm256_unpacklo_epi16(tb, bb);
  g.q[1][1] = _mm256_unpackhi_epi16(tb, bb);
  g.q[1][2] = _mm256_unpackhi_epi16(tc, bc);
  return g;
}

// Eight pixels of one output row, in order, fourth byte 0. pair holds
// (255 - wy, wy); bias is 255 * 32640 (the rows hold top - 32640), plus the
// tone's shift << 16 when toned narrow. Each biased sum then holds the channel
// v in bits 16..23 and 0 in bits 24..31 (untoned), or v + shift as a signed
// 16-bit value in bits 16..31 (toned narrow).
template <ToneMode M, ViewMode V>
inline __m256i Blend8(const __m256i (&q)[3], __m256i pair, __m256i bias, const Tone16& tone) {
  const __m256i x0 = _mm256_add_epi32(_mm256_madd_epi16(q[0], pair), bias);
  const __m256i x1 = _mm256_add_epi32(_mm256_madd_epi16(q[1], pair), bias);
  const __m256i x2 = _mm256_add_epi32(_mm256_madd_epi16(q[2], pair), bias);
  if (M != kNarrow) {
    // Channel 0 shifted down to byte 0 and the high half of channel 2's sum
    // (v, 0) beside it, then channel 1's byte 2 moved to byte 1.
    const __m256i toByte1 = _mm256_setr_epi8(
        -1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1,
        -1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1);
    const __m256i px = _mm256_or_si256(_mm256_blend_epi16(_mm256_srli_epi32(x0, 16), x2, 0xAA),
                                       _mm256_shuffle_epi8(x1, toByte1));
    if (M == kNoTone) return ViewWords<V>(px);
    const __m256i zero = _mm256_setzero_si256();
    // Unpacking and packing within lanes keeps the pixels in order; the
    // fourth channel tones to something and is cleared.
    const __m256i lo = tone.Wide(_mm256_unpacklo_epi8(px, zero));
    const __m256i hi = tone.Wide(_mm256_unpackhi_epi8(px, zero));
    return ViewWords<V>(_mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF)));
  }
  // v0 + shift and v1 + shift side by side in 16-bit lanes; channel 2 keeps
  // the low half of its sum below it, which the shuffle at the end drops.
  // (v + shift) << scale fits int16, so the high half of its product with
  // gain << (8 - scale) is ((v + shift) * gain) >> 8. The signed pack clamps
  // that to -128..127 and the flip of the top bit adds 128: the reference's
  // clamp to 0..255.
  const __m256i c01 = _mm256_blend_epi16(_mm256_srli_epi32(x0, 16), x1, 0xAA);
  const __m256i t01 = _mm256_mulhi_epi16(_mm256_sll_epi16(c01, tone.scale), tone.gain);
  const __m256i t2 = _mm256_mulhi_epi16(_mm256_sll_epi16(x2, tone.scale), tone.gain);
  // Per lane: bytes 0..7 channels 0 and 1 of four pixels, 8..15 (junk, c2).
  const __m256i packed = _mm256_packs_epi16(t01, t2);
  if (V == kGreyed) {
    // The packed bytes are s = v - 128. With weights (19, 183) on the pairs
    // (s0, s1) and (0, 54) on (junk, s2), and the pixel's two sums added,
    // S = 19 s0 + 183 s1 + 54 s2 lies in -32768..32512: no saturation. Then
    // 19 v0 + 183 v1 + 54 v2 + 128 = S + 32896, below 2^16, whose high byte
    // is the grey.
    const __m256i weights = _mm256_setr_epi8(19, -73, 19, -73, 19, -73, 19, -73, 0, 54, 0, 54, 0, 54, 0, 54,
                                             19, -73, 19, -73, 19, -73, 19, -73, 0, 54, 0, 54, 0, 54, 0, 54);
    const __m256i halves = _mm256_maddubs_epi16(weights, packed);
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(halves, _mm256_srli_si256(halves, 8)),
                                         _mm256_set1_epi16(static_cast<short>(32896)));
    const __m256i spread = _mm256_setr_epi8(1, 1, 1, -1, 3, 3, 3, -1, 5, 5, 5, -1, 7, 7, 7, -1,
                                            1, 1, 1, -1, 3, 3, 3, -1, 5, 5, 5, -1, 7, 7, 7, -1);
    return _mm256_shuffle_epi8(sum, spread);
  }
  const __m256i order = _mm256_setr_epi8(0, 1, 9, -1, 2, 3, 11, -1, 4, 5, 13, -1, 6, 7, 15, -1,
                                         0, 1, 9, -1, 2, 3, 11, -1, 4, 5, 13, -1, 6, 7, 15, -1);
  return ViewWords<V>(_mm256_xor_si256(_mm256_shuffle_epi8(packed, order), _mm256_set1_epi32(0x00808080)));
}

inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The first row of a block has wy = 0: its sum is 255 * top, and
// (255 * top) >> 16 is the high half of the unsigned 16-bit product, so the
// row takes one multiply per 16 channels and no bottom row. out[0] gets pixels
// 0..7 of the group, out[1] pixels 8..15.
template <ToneMode M>
inline void FirstRow(const __m256i (&top)[3], const Tone16& tone, __m256i (&out)[2]) {
  const __m256i unbias = _mm256_set1_epi16(32640), all = _mm256_set1_epi16(255);
  __m256i v[3];
  for (int c = 0; c < 3; ++c) v[c] = _mm256_mulhi_epu16(_mm256_add_epi16(top[c], unbias), all);
  if (M == kNarrow) {
    // As in Blend8: the high half of ((v + shift) << scale) * (gain << (8 - scale)).
    for (int c = 0; c < 3; ++c) {
      v[c] = _mm256_mulhi_epi16(_mm256_add_epi16(_mm256_sll_epi16(v[c], tone.scale), tone.shift),
                                tone.gain);
    }
  }
  // Per lane after the pack: channels 0 and 1 of four pixels, then channel 2
  // of pixels 0..3 and 8..11 (lane 1: 4..7 and 12..15).
  const __m256i order[2] = {
      _mm256_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1,
                       0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1),
      _mm256_setr_epi8(0, 4, 12, -1, 1, 5, 13, -1, 2, 6, 14, -1, 3, 7, 15, -1,
                       0, 4, 12, -1, 1, 5, 13, -1, 2, 6, 14, -1, 3, 7, 15, -1)};
  for (int h = 0; h < 2; ++h) {
    if (M == kNarrow) {
      // The signed pack and the flip of the top bit: t + 128 clamped to 0..255.
      const __m256i packed = _mm256_xor_si256(_mm256_packs_epi16(v[h], v[2]),
                                              _mm256_set1_epi8(static_cast<char>(0x80)));
      out[h] = _mm256_shuffle_epi8(packed, order[h]);
      continue;
    }
    out[h] = _mm256_shuffle_epi8(_mm256_packus_epi16(v[h], v[2]), order[h]);
    if (M == kWide) {
      const __m256i zero = _mm256_setzero_si256();
      const __m256i lo = tone.Wide(_mm256_unpacklo_epi8(out[h], zero));
      const __m256i hi = tone.Wide(_mm256_unpackhi_epi8(out[h], zero));
      out[h] = _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
    }
  }
}

// The whole first row of a block, wy = 0: the top row alone.
template <ToneMode M, ViewMode V>
void FirstRows(const uint16_t* top, uint32_t* dst, int32_t n, const Tone16 t) {
  const auto group = [&](const uint16_t* tg, uint32_t* to) {
    const __m256i stored[3] = {Load(tg), Load(tg + 16), Load(tg + 32)};
    __m256i px[2];
    FirstRow<M>(stored, t, px);
    Store(to, ViewWords<V>(px[0]));
    Store(to + 8, ViewWords<V>(px[1]));
  };
  int32_t i = 0;
  for (; i + kGroup <= n; i += kGroup, top += kGroupWords) group(top, dst + i);
  if (i < n) {
    alignas(32) uint32_t rest[kGroup];
    group(top, rest);
    for (int32_t j = 0; i + j < n; ++j) dst[i + j] = rest[j];
  }
}

// Rows is 0 for any count, or the count itself, fixed so that the row loop
// unrolls and the weights stay in registers.
template <ToneMode M, ViewMode V, int32_t Rows = 0>
void VerticalRows(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy, int32_t count,
                  uint32_t* const* dst, int32_t n, const Tone16 t, const __m256i bias) {
  const int32_t rows = Rows ? Rows : count;
  __m256i pair[16];
  for (int32_t r = 0; r < rows; ++r) {
    pair[r] = _mm256_set1_epi32(static_cast<int>((uint32_t{wy[r]} << 16) | (255u - wy[r])));
  }
  const auto group = [&](const Group& g, uint32_t* const* to, int32_t at) {
    for (int32_t r = 0; r < rows; ++r) {
      Store(to[r] + at, Blend8<M, V>(g.q[0], pair[r], bias, t));
      Store(to[r] + at + 8, Blend8<M, V>(g.q[1], pair[r], bias, t));
    }
  };
  int32_t i = 0;
  for (; i + kGroup <= n; i += kGroup, top += kGroupWords, bottom += kGroupWords) {
    group(LoadGroup(top, bottom), dst, i);
  }
  if (i < n) {
    alignas(32) uint32_t rest[16][kGroup];
    uint32_t* to[16];
    for (int32_t r = 0; r < rows; ++r) to[r] = rest[r];
    group(LoadGroup(top, bottom), to, 0);
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t j = 0; i + j < n; ++j) dst[r][i + j] = rest[r][j];
    }
  }
}

template <ToneMode M, ViewMode V>
void VerticalBlockWith(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                       int32_t rows, uint32_t* const* dst, int32_t n, const Tone16 t,
                       const __m256i bias) {
  for (int32_t r0 = 0; r0 < rows; r0 += 16) {
    int32_t r = r0;
    const int32_t end = rows - r0 < 16 ? rows : r0 + 16;
    if (wy[r] == 0) FirstRows<M, V>(top, dst[r++], n, t);  // the first row of every block
    if (end - r == 3) {
      VerticalRows<M, V, 3>(top, bottom, wy + r, 3, dst + r, n, t, bias);
    } else if (r < end) {
      VerticalRows<M, V>(top, bottom, wy + r, end - r, dst + r, n, t, bias);
    }
  }
}

// Invert and greyscale in the registers, before each store; the simulations
// over each row once the block is written.
template <ToneMode M>
void VerticalBlockViewed(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                         int32_t rows, uint32_t* const* dst, int32_t n, const Tone16 t,
                         const __m256i bias, const ViewArgs* view) {
  switch (ViewModeOf(view)) {
    case kPlain: VerticalBlockWith<M, kPlain>(top, bottom, wy, rows, dst, n, t, bias); return;
    case kInverted: VerticalBlockWith<M, kInverted>(top, bottom, wy, rows, dst, n, t, bias); return;
    case kGreyed: VerticalBlockWith<M, kGreyed>(top, bottom, wy, rows, dst, n, t, bias); return;
    case kOther:
      VerticalBlockWith<M, kPlain>(top, bottom, wy, rows, dst, n, t, bias);
      for (int32_t r = 0; r < rows; ++r) ViewRowAvx2(dst[r], n, view);
      return;
  }
}

// The byte pairs (255 - w, w) of the phases listed, one pair per 16-bit lane.
__m256i WeightPairs(const uint16_t* weight, const int (&phase)[16]) {
  alignas(32) uint8_t bytes[32];
  for (int j = 0; j < 16; ++j) {
    const uint16_t w = weight[phase[j]];
    bytes[2 * j] = static_cast<uint8_t>(255 - w);
    bytes[2 * j + 1] = static_cast<uint8_t>(w);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

inline void Store16(uint16_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

void HorizontalAvx2(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                    const uint16_t* weight, uint16_t* out) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  // The capture pixel and its right neighbour, channel by channel, minus 128:
  // (a0, b0, a1, b1, a2, b2, a3, b3) per capture pixel, eight at a time:
  // pixels 0 1 | 4 5 in lo, 2 3 | 6 7 in hi.
  const auto pairs8 = [&](const uint32_t* p, __m256i& lo, __m256i& hi) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    lo = _mm256_xor_si256(_mm256_unpacklo_epi8(a, b), flip);
    hi = _mm256_xor_si256(_mm256_unpackhi_epi8(a, b), flip);
  };
  // The last pixels of a row, read from a copy: whole vectors past the last
  // neighbour would leave the capture.
  const auto tail8 = [&](int32_t sx, __m256i& lo, __m256i& hi) {
    alignas(32) uint32_t rest[16] = {};
    for (int32_t j = 0; sx + j <= sxLast + 1; ++j) rest[j] = src[sx + j];
    pairs8(rest, lo, hi);
  };
  // (255 - w) * (a - 128) + w * (b - 128) = top - 32640, within int16.
  if (zoom == 4) {
    // A group is four capture pixels, and every vector blends phases 0..3
    // in turn. With the pixels as [P0 P2 | P1 P3], each lane's first pixel
    // feeds the first vector, its second the next, and the third takes
    // channel 2 of both.
    constexpr int kFour[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    const __m256i w = WeightPairs(weight, kFour);
    const __m256i first = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,
                                           0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
    const __m256i second = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11,
                                            8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11);
    const __m256i third = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13,
                                           4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13);
    const auto group = [&](__m256i p, uint16_t* to) {
      Store16(to, _mm256_maddubs_epi16(w, _mm256_shuffle_epi8(p, first)));
      Store16(to + 16, _mm256_maddubs_epi16(w, _mm256_shuffle_epi8(p, second)));
      Store16(to + 32, _mm256_maddubs_epi16(w, _mm256_shuffle_epi8(p, third)));
    };
    // Eight capture pixels make two groups; the last may run up to seven
    // pixels past the row's last block, whose outputs are never read back.
    for (int32_t sx = sxFirst; sx <= sxLast; sx += 8, out += 2 * kGroupWords) {
      __m256i lo, hi;
      if (sx + 8 <= sxLast + 1) {
        pairs8(src + sx, lo, hi);  // reads src[sx .. sx + 8]; sxLast + 1 is the last neighbour
      } else {
        tail8(sx, lo, hi);
      }
      const __m256i even = _mm256_unpacklo_epi64(lo, hi);  // 0 2 | 4 6
      const __m256i odd = _mm256_unpackhi_epi64(lo, hi);   // 1 3 | 5 7
      group(_mm256_permute2x128_si256(even, odd, 0x20), out);
      group(_mm256_permute2x128_si256(even, odd, 0x31), out + kGroupWords);
    }
    return;
  }
  // Zoom 16: a group is one capture pixel, its pairs broadcast to the whole
  // vector, so each capture pixel's pairs are laid out once and read back.
  constexpr int kLow[16] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7};
  constexpr int kHigh[16] = {8, 9, 10, 11, 8, 9, 10, 11, 12, 13, 14, 15, 12, 13, 14, 15};
  constexpr int kThird[16] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15};
  const __m256i wLow = WeightPairs(weight, kLow);
  const __m256i wHigh = WeightPairs(weight, kHigh);
  const __m256i wThird = WeightPairs(weight, kThird);
  const __m256i pairs01 = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,
                                           0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
  const __m256i pairs2 = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5,
                                          4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5);
  constexpr int32_t kChunk = 256;
  alignas(32) uint64_t pairs[kChunk];
  for (int32_t sx0 = sxFirst; sx0 <= sxLast; sx0 += kChunk) {
    const int32_t m = sxLast + 1 - sx0 < kChunk ? sxLast + 1 - sx0 : kChunk;
    for (int32_t k = 0; k < m; k += 8) {
      __m256i lo, hi;
      if (sx0 + k + 8 <= sxLast + 1) {
        pairs8(src + sx0 + k, lo, hi);
      } else {
        tail8(sx0 + k, lo, hi);
      }
      _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + k), _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + k + 4),
                         _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    for (int32_t k = 0; k < m; ++k, out += kGroupWords) {
      const __m256i p = _mm256_set1_epi64x(static_cast<long long>(pairs[k]));
      const __m256i d01 = _mm256_shuffle_epi8(p, pairs01);
      Store16(out, _mm256_maddubs_epi16(wLow, d01));
      Store16(out + 16, _mm256_maddubs_epi16(wHigh, d01));
      Store16(out + 32, _mm256_maddubs_epi16(wThird, _mm256_shuffle_epi8(p, pairs2)));
    }
  }
}

void VerticalBlockAvx2(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                       int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                       const ViewArgs* view) {
  const Tone16 t(tone);
  constexpr int32_t kBias = 255 * 32640;  // HorizontalAvx2 stores top - 32640
  const ToneMode mode = !tone ? kNoTone : tone->narrow ? kNarrow : kWide;
  const uint32_t shift = mode == kNarrow ? static_cast<uint32_t>(tone->shift) << 16 : 0u;
  const __m256i bias = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(kBias) + shift));
  if (mode == kNoTone) {
    VerticalBlockViewed<kNoTone>(top, bottom, wy, rows, dst, n, t, bias, view);
  } else if (mode == kNarrow) {
    VerticalBlockViewed<kNarrow>(top, bottom, wy, rows, dst, n, t, bias, view);
  } else {
    VerticalBlockViewed<kWide>(top, bottom, wy, rows, dst, n, t, bias, view);
  }
}

void VerticalAvx2(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                  int32_t n, const ToneArgs* tone) {
  const uint16_t w = static_cast<uint16_t>(wy);
  VerticalBlockAvx2(top, bottom, &w, 1, &dst, n, tone, nullptr);
}

}  // namespace vizo::rows
