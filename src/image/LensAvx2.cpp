// The lens kernels of the compact map (LensGroup, LensNearGroup) in AVX2.
// Built with -mavx2 and only reached after the processor has reported AVX2, so
// this file includes nothing that could emit a shared inline function:
// intrinsics and its own static helpers only. The products and sums are
// those of the AVX2 lens in RowsAvx2.cpp (ROUNDING.md); the samples are read
// and the channels laid out differently.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// kPacked: the tone from one more pmaddwd (ROUNDING.md); kWide: 32-bit
// products, for shifts so large that v + shift leaves int16.
enum ToneMode { kNoTone, kPacked, kWide };

// v + shift stays within int16 for every v (0..253) from this shift down.
constexpr int32_t kPackedShiftMax = 32767 - 253;

struct Tone {
  __m256i gainHigh;  // the word pairs (0, gain)
  __m256i shift, gain;
  explicit Tone(const ToneArgs* t)
      : gainHigh(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(t ? t->gain : 0) << 16))),
        shift(_mm256_set1_epi32(t ? t->shift : 0)),
        gain(_mm256_set1_epi32(t ? t->gain : 0)) {}
};

// Broadcast loads and a dword blend rather than an insert: they leave the
// shuffle units to the transpose.
inline __m256i LoadLanes(const void* low, const void* high) {
  return _mm256_blend_epi32(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high))), 0xF0);
}

// The eight pixels of one group, with each channel in a vector of its own:
// dword k of a lane is pixel k of that lane (0..3 | 4..7), so one pair of weight
// vectors serves all three channels, the fourth channel is dropped before any
// multiply, and the results are already in pixel order.
template <ToneMode M>
inline __m256i Group8(const LensQuad* quads, const LensGroup& g, __m256i bias, const Tone& tone) {
  const char* q = reinterpret_cast<const char*>(quads) + size_t{g.base2} * 8;
  // wx, wy of all eight pixels in both lanes.
  const __m256i w = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g.w)));
  // Per pixel (255 - wx, wx) byte pairs for the top and the bottom row, and
  // the word pair (255 - wy, wy); w ^ 0xFF is 255 - w.
  const __m256i wx = _mm256_xor_si256(
      _mm256_shuffle_epi8(w, _mm256_setr_epi8(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6,
                                              8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 12, 12, 14, 14, 14, 14)),
      _mm256_set1_epi32(0x00FF00FF));
  const __m256i wy = _mm256_xor_si256(
      _mm256_shuffle_epi8(w, _mm256_setr_epi8(1, -1, 1, -1, 3, -1, 3, -1, 5, -1, 5, -1, 7, -1, 7, -1,
                                              9, -1, 9, -1, 11, -1, 11, -1, 13, -1, 13, -1, 15, -1, 15, -1)),
      _mm256_set1_epi32(0x000000FF));
  __m256i quad[4];
  for (int j = 0; j < 4; ++j) quad[j] = LoadLanes(q + size_t{g.off2[j]} * 8, q + size_t{g.off2[j + 4]} * 8);
  // A 4 x 4 transpose of dwords in each lane, without the fourth channel.
  const __m256i t0 = _mm256_unpacklo_epi32(quad[0], quad[1]), t1 = _mm256_unpackhi_epi32(quad[0], quad[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(quad[2], quad[3]), t3 = _mm256_unpackhi_epi32(quad[2], quad[3]);
  const __m256i c[3] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                        _mm256_unpacklo_epi64(t1, t3)};
  __m256i x[3];
  for (int k = 0; k < 3; ++k) {
    x[k] = _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(wx, c[k]), wy), bias);
  }
  if (M == kNoTone) {
    // Each channel is byte 2 of its sum, byte 3 is 0, so word 1 is the
    // channel: pmaddwd with (0, 1) and (0, 256) moves it down to byte 0 and
    // byte 1 on the multiply units, which the shuffles leave free.
    const __m256i b = _mm256_madd_epi16(x[0], _mm256_set1_epi32(1 << 16));
    const __m256i gr = _mm256_madd_epi16(x[1], _mm256_set1_epi32(256 << 16));
    const __m256i r = _mm256_and_si256(x[2], _mm256_set1_epi32(0x00FF0000));
    return _mm256_or_si256(_mm256_or_si256(b, gr), r);
  }
  if (M == kPacked) {
    // Word 1 of each sum is v + shift (the bias put the shift there); one
    // pmaddwd with (0, gain) gives (v + shift) * gain exactly, the signed pack
    // clamps it to int16, and its high byte is then t clamped to -128..127.
    const __m256i bg = _mm256_packs_epi32(_mm256_madd_epi16(x[0], tone.gainHigh),
                                          _mm256_madd_epi16(x[1], tone.gainHigh));
    const __m256i rr = _mm256_madd_epi16(x[2], tone.gainHigh);
    const __m256i r = _mm256_packs_epi32(rr, rr);
    const __m256i px = _mm256_or_si256(
        _mm256_shuffle_epi8(bg, _mm256_setr_epi8(1, 9, -1, -1, 3, 11, -1, -1, 5, 13, -1, -1, 7, 15, -1, -1,
                                                 1, 9, -1, -1, 3, 11, -1, -1, 5, 13, -1, -1, 7, 15, -1, -1)),
        _mm256_shuffle_epi8(r, _mm256_setr_epi8(-1, -1, 1, -1, -1, -1, 3, -1, -1, -1, 5, -1, -1, -1, 7, -1,
                                                -1, -1, 1, -1, -1, -1, 3, -1, -1, -1, 5, -1, -1, -1, 7, -1)));
    // x ^ 0x80 is x + 128 for a signed byte; the fourth byte stays 0.
    return _mm256_xor_si256(px, _mm256_set1_epi32(0x00808080));
  }
  // In 32 bits: ((v + shift) * gain) >> 8, + 128, clamped to 0..255. With
  // |v + shift| <= 33 021 and gain <= 32 767 the product stays below 2^31.
  __m256i px = _mm256_setzero_si256();
  for (int k = 0; k < 3; ++k) {
    const __m256i d = _mm256_add_epi32(_mm256_srli_epi32(x[k], 16), tone.shift);
    const __m256i t = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(d, tone.gain), 8),
                                       _mm256_set1_epi32(128));
    const __m256i v = _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), _mm256_set1_epi32(255));
    px = _mm256_or_si256(px, _mm256_slli_epi32(v, 8 * k));
  }
  return px;
}

inline void Store(uint32_t* dst, __m256i v, bool stream) {
  if (stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
  }
}

inline void StoreLast(uint32_t* dst, __m256i v, int64_t n) {
  alignas(32) uint32_t rest[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(rest), v);
  for (int64_t j = 0; j < n; ++j) dst[j] = rest[j];
}

template <ToneMode M>
void GroupsWith(const LensQuad* quads, const LensGroup* g, uint32_t* dst, int64_t n,
                const ToneArgs* tone, bool stream) {
  const Tone t(tone);
  // 255 * 32640 makes each sum that of BlendBilinear (ROUNDING.md); kPacked
  // adds the shift above it, modulo 2^32.
  const uint32_t shift = M == kPacked ? static_cast<uint32_t>(tone->shift) << 16 : 0u;
  const __m256i bias = _mm256_set1_epi32(static_cast<int>(255u * 32640u + shift));
  int64_t i = 0;
  for (; i + 8 <= n; i += 8, ++g) Store(dst + i, Group8<M>(quads, *g, bias, t), stream);
  if (i < n) StoreLast(dst + i, Group8<M>(quads, *g, bias, t), n - i);
  if (stream) _mm_sfence();
}

}  // namespace

void LensBlendGroupsAvx2(const LensQuad* quads, const LensGroup* groups, uint32_t* dst, int64_t n,
                         const ToneArgs* tone, bool stream) {
  if (!tone) {
    GroupsWith<kNoTone>(quads, groups, dst, n, tone, stream);
  } else if (tone->shift <= kPackedShiftMax) {
    GroupsWith<kPacked>(quads, groups, dst, n, tone, stream);
  } else {
    GroupsWith<kWide>(quads, groups, dst, n, tone, stream);
  }
}

void GatherGroupsAvx2(const uint32_t* words, const LensNearGroup* g, const LensNearSpill* spills,
                      uint32_t* dst, int64_t n, bool stream) {
  const int* base = reinterpret_cast<const int*>(words);
  // Nibble k of places to the low bits of dword k; the bits above it do not
  // matter: the permutes read bits 0..2, and bit 3 picks the stretch.
  const __m256i nibbles = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  const auto eight = [&](const LensNearGroup& group) {
    if (group.base & LensNearGroup::kWindow) {
      const __m256i place = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(group.places)), nibbles);
      const uint32_t* first = words + (group.base & ~LensNearGroup::kWindow);
      const uint32_t* second = first + group.d;
      const __m256i a =
          _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), place);
      const __m256i b =
          _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(second)), place);
      return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                                  _mm256_castsi256_ps(_mm256_slli_epi32(place, 28))));
    }
    // Indices stay below 2^31 (the map refuses larger captures), so the
    // gather's signed indices see them as they are.
    const __m256i off =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spills[group.d].off)));
    const __m256i idx = _mm256_add_epi32(off, _mm256_set1_epi32(static_cast<int>(group.base)));
    return _mm256_i32gather_epi32(base, idx, 4);
  };
  int64_t i = 0;
  for (; i + 8 <= n; i += 8, ++g) Store(dst + i, eight(*g), stream);
  if (i < n) StoreLast(dst + i, eight(*g), n - i);
  if (stream) _mm_sfence();
}

}  // namespace vizo::rows
