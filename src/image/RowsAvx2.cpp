// The row kernels in AVX2 (the bilinear zoom's two steps are in
// RowsBilinearAvx2.cpp). Built with -mavx2 and only reached after the
// processor has reported AVX2, so this file includes nothing that could emit
// a shared inline function: intrinsics, Avx2Tone.h and its own static helpers only.
// The blends start from 8-bit products where SSE2 uses 16-bit ones, and take
// the result bytes out with shuffles (ROUNDING.md): the same bits, fewer steps.
#include <immintrin.h>

#include "image/Avx2Tone.h"
#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// Byte shuffles that take channels 0..2 from byte 2 of each 32-bit sum of a
// lane into word j of that lane, the fourth byte 0.
alignas(32) constexpr signed char kWordOf[4][32] = {
    {2, 6, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
     2, 6, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, 2, 6, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1,
     -1, -1, -1, -1, 2, 6, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, -1, -1, -1, -1, -1,
     -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, -1,
     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, -1}};

// The end of every blend: four vectors of 32-bit channel sums, one pixel per
// 128-bit lane (x[j] holds pixels j and j + 4), each sum already biased so
// that the blended channel v sits in bits 16..23 and bits 24..31 are 0.
// Toned narrow, the bias also carries the tone's shift: bits 16..31 then hold
// v + shift as a signed 16-bit value. Returns the eight pixels in order.
template <ToneMode M>
inline __m256i Finish(const __m256i (&x)[4], const Tone16& tone) {
  if (M == kNoTone) {
    // Byte 2 of each channel sum is the channel; pixel j goes to word j of its lane.
    __m256i px = _mm256_setzero_si256();
    for (int j = 0; j < 4; ++j) {
      const __m256i sel = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWordOf[j]));
      px = _mm256_or_si256(px, _mm256_shuffle_epi8(x[j], sel));
    }
    return px;
  }
  // Bits 16..31 of each sum into 16-bit lanes: pixels j, j + 1 | j + 4, j + 5.
  // The fourth channel's lane is left 0.
  const __m256i first = _mm256_setr_epi8(2, 3, 6, 7, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                         2, 3, 6, 7, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i second = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 6, 7, 10, 11, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 6, 7, 10, 11, -1, -1);
  __m256i v[2];
  for (int h = 0; h < 2; ++h) {
    v[h] = _mm256_or_si256(_mm256_shuffle_epi8(x[2 * h], first),
                           _mm256_shuffle_epi8(x[2 * h + 1], second));
  }
  if (M == kNarrow) {
    // (v + shift) << scale fits int16, so the high half of its product with
    // gain << (8 - scale) is ((v + shift) * gain) >> 8. The signed pack clamps
    // that to -128..127 and the flip of the top bit adds 128: the reference's
    // clamp to 0..255. The fourth lane is 0, packs to 0 and is not flipped.
    for (int h = 0; h < 2; ++h) v[h] = _mm256_mulhi_epi16(_mm256_sll_epi16(v[h], tone.scale), tone.gain);
    return _mm256_xor_si256(_mm256_packs_epi16(v[0], v[1]), _mm256_set1_epi32(0x00808080));
  }
  for (int h = 0; h < 2; ++h) v[h] = tone.Apply<kWide>(v[h]);
  return _mm256_and_si256(_mm256_packus_epi16(v[0], v[1]), _mm256_set1_epi32(0x00FFFFFF));
}

// Broadcast loads and a dword blend rather than an insert: they leave the
// shuffle units to the blend.
inline __m256i LoadLanes(const void* low, const void* high) {
  return _mm256_blend_epi32(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high))), 0xF0);
}

// The sums' bias: base, plus the tone's shift in bits 16..31 when toned narrow.
template <ToneMode M>
inline __m256i BiasOf(int32_t base, const ToneArgs* tone) {
  const uint32_t shift = M == kNarrow ? static_cast<uint32_t>(tone->shift) << 16 : 0u;
  return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(base) + shift));
}

// The loaded inputs of eight lens pixels: the four vectors of quads (pixels
// 0 | 2, 1 | 3, 4 | 6 and 5 | 7, one per lane, in the order the entries load)
// and the entries 0 1 | 2 3 and 4 5 | 6 7.
struct LensLoads {
  __m256i q[4];
  __m256i w[2];
};

inline LensLoads LoadLens(const LensQuad* quads, const LensEntry* e) {
  const char* base = reinterpret_cast<const char*>(quads);
  const auto quad = [&](int j) { return base + size_t{e[j].index2} * 8; };
  LensLoads l;
  constexpr int kFirst[4] = {0, 1, 4, 5};
  for (int j = 0; j < 4; ++j) {
    l.q[j] = LoadLanes(quad(kFirst[j]), quad(kFirst[j] + 2));
  }
  l.w[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
  l.w[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 4));
  return l;
}

// Eight lens pixels, in order. The 8-bit multiply of a quad with (255 - wx, wx)
// gives top - 32640 and bottom - 32640 per channel, side by side, and pmaddwd
// with (255 - wy, wy) the vertical sum.
template <ToneMode M>
inline __m256i LensQuad8(const LensLoads& l, __m256i bias, const Tone16& tone) {
  // The even entry's weights are bytes 4..7 of its lane, the odd one's 12..15.
  const __m256i wxSel[2] = {
      _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5,
                       4, 5, 4, 5, 4, 5),
      _mm256_setr_epi8(12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12,
                       13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13)};
  const __m256i wySel[2] = {
      _mm256_setr_epi8(6, -1, 7, -1, 6, -1, 7, -1, 6, -1, 7, -1, 6, -1, 7, -1, 6, -1, 7, -1, 6, -1,
                       7, -1, 6, -1, 7, -1, 6, -1, 7, -1),
      _mm256_setr_epi8(14, -1, 15, -1, 14, -1, 15, -1, 14, -1, 15, -1, 14, -1, 15, -1, 14, -1, 15,
                       -1, 14, -1, 15, -1, 14, -1, 15, -1, 14, -1, 15, -1)};
  __m256i x[4];
  for (int j = 0; j < 4; ++j) {
    const __m256i ew = l.w[j >> 1];
    const __m256i tb = _mm256_maddubs_epi16(_mm256_shuffle_epi8(ew, wxSel[j & 1]), l.q[j]);
    x[j] = _mm256_add_epi32(_mm256_madd_epi16(tb, _mm256_shuffle_epi8(ew, wySel[j & 1])), bias);
  }
  // Finish gives pixels 0 1 4 5 | 2 3 6 7.
  return _mm256_permute4x64_epi64(Finish<M>(x, tone), 0xD8);
}

template <ToneMode M>
void LensQuadRow(const LensQuad* quads, const LensEntry* e, uint32_t* dst, int32_t n,
                 const ToneArgs* tone) {
  const Tone16 t(tone);
  const __m256i bias = BiasOf<M>(255 * 32640, tone);
  int32_t i = 0;
  // Two groups at a time, so that the second group's loads overlap the
  // first group's arithmetic.
  for (; i + 16 <= n; i += 16) {
    const LensLoads first = LoadLens(quads, e + i), second = LoadLens(quads, e + i + 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), LensQuad8<M>(first, bias, t));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), LensQuad8<M>(second, bias, t));
  }
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        LensQuad8<M>(LoadLens(quads, e + i), bias, t));
  }
  if (i < n) {
    LensEntry last[8];
    for (int32_t j = 0; j < 8; ++j) last[j] = e[i + j < n ? i + j : i];
    alignas(32) uint32_t rest[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest), LensQuad8<M>(LoadLens(quads, last), bias, t));
    for (int32_t j = 0; i + j < n; ++j) dst[i + j] = rest[j];
  }
}

}  // namespace

void LensQuadsAvx2(const uint32_t* capture, int32_t cw, int32_t ch, LensQuad* quads) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  // The fourth channel is carried along but never read back.
  const auto load = [&](const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  };
  for (int32_t y = 0; y + 1 < ch; ++y) {
    const uint32_t* top = capture + static_cast<size_t>(y) * cw;
    const uint32_t* bottom = top + cw;
    LensQuad* q = quads + static_cast<size_t>(y) * cw;
    int32_t x = 0;
    for (; x + 9 <= cw; x += 8) {  // reads columns x .. x + 8
      const __m256i a = load(top + x), b = load(top + x + 1);
      const __m256i c = load(bottom + x), d = load(bottom + x + 1);
      const __m256i abLo = _mm256_unpacklo_epi8(a, b), abHi = _mm256_unpackhi_epi8(a, b);
      const __m256i cdLo = _mm256_unpacklo_epi8(c, d), cdHi = _mm256_unpackhi_epi8(c, d);
      // Pixels 0 | 4, 1 | 5, 2 | 6 and 3 | 7.
      const __m256i p04 = _mm256_xor_si256(_mm256_unpacklo_epi16(abLo, cdLo), flip);
      const __m256i p15 = _mm256_xor_si256(_mm256_unpackhi_epi16(abLo, cdLo), flip);
      const __m256i p26 = _mm256_xor_si256(_mm256_unpacklo_epi16(abHi, cdHi), flip);
      const __m256i p37 = _mm256_xor_si256(_mm256_unpackhi_epi16(abHi, cdHi), flip);
      __m256i* out = reinterpret_cast<__m256i*>(q + x);
      _mm256_storeu_si256(out, _mm256_permute2x128_si256(p04, p15, 0x20));
      _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p26, p37, 0x20));
      _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p04, p15, 0x31));
      _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p26, p37, 0x31));
    }
    for (; x + 1 < cw; ++x) {
      const uint32_t n[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
      for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) {
          q[x].bytes[4 * c + k] = static_cast<uint8_t>(((n[k] >> (8 * c)) & 0xFFu) ^ 0x80u);
        }
      }
    }
  }
}

void LensBlendQuadsAvx2(const LensQuad* quads, const LensEntry* e, uint32_t* dst, int32_t n,
                        const ToneArgs* tone) {
  if (!tone) {
    LensQuadRow<kNoTone>(quads, e, dst, n, tone);
  } else if (tone->narrow) {
    LensQuadRow<kNarrow>(quads, e, dst, n, tone);
  } else {
    LensQuadRow<kWide>(quads, e, dst, n, tone);
  }
}

template <ToneMode M>
void ToneRowWith(const uint32_t* src, uint32_t* dst, int32_t n, const Tone16 t) {
  const __m256i zero = _mm256_setzero_si256(), colour = _mm256_set1_epi32(0x00FFFFFF);
  const auto eight = [&](__m256i v) {
    // Unpacking and packing within lanes keeps the pixels in order.
    const __m256i lo = t.Apply<M>(_mm256_unpacklo_epi8(v, zero));
    const __m256i hi = t.Apply<M>(_mm256_unpackhi_epi8(v, zero));
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), colour);
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), eight(v));
  }
  if (i < n) {
    alignas(32) uint32_t rest[8] = {};
    for (int32_t j = 0; i + j < n; ++j) rest[j] = src[i + j];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest),
                       eight(_mm256_load_si256(reinterpret_cast<const __m256i*>(rest))));
    for (int32_t j = 0; i + j < n; ++j) dst[i + j] = rest[j];
  }
}

void ToneRowAvx2(const uint32_t* src, uint32_t* dst, int32_t n, const ToneArgs* tone) {
  const Tone16 t(tone);
  if (t.narrow) {
    ToneRowWith<kNarrow>(src, dst, n, t);
  } else {
    ToneRowWith<kWide>(src, dst, n, t);
  }
}

void GatherAvx2(const uint32_t* words, const uint32_t* index, uint32_t* dst, int32_t n) {
  const int* base = reinterpret_cast<const int*>(words);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_i32gather_epi32(base, idx, 4));
  }
  for (; i < n; ++i) dst[i] = words[index[i]];
}

const RowKernels kAvx2 = {
    .kind = Kernel::Avx2,
    .fusedTone = true,
    .horizontal = HorizontalAvx2,
    .vertical = VerticalAvx2,
    .verticalBlock = VerticalBlockAvx2,
    .lensBlend = LensBlendSse2,
    .toneRow = ToneRowAvx2,
    .gather = GatherAvx2,
    .lensQuads = LensQuadsAvx2,
    .lensBlendQuads = LensBlendQuadsAvx2,
    .lensPlanes = LensPlanesAvx2,
    .lensBlendGroups = LensBlendGroupsAvx2,
    .gatherGroups = GatherGroupsAvx2,
    .viewRow = ViewRowAvx2,
    .lensRow = LensRowAvx2,
    .lensPack = LensPackAvx2,
};

}  // namespace vizo::rows
