// The lens kernels of the compact map (LensGroup over the capture laid out
// as windows, LensNearGroup) in AVX2.
// Built with -mavx2 and only reached after the processor has reported AVX2, so
// this file includes nothing that could emit a shared inline function:
// intrinsics and its own static helpers only. The products and sums are
// those of the AVX2 lens in RowsAvx2.cpp (ROUNDING.md); the samples are read
// and the channels laid out differently.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// kOffset: a gain of 256 (brightness alone), saturating byte adds;
// kHigh: gains below 256, the tone from one unsigned 16-bit high product
// per two channels (ROUNDING.md); kPacked: the tone from one more pmaddwd;
// kWide: 32-bit products, for shifts so large that v + shift leaves int16.
enum ToneMode { kNoTone, kOffset, kHigh, kPacked, kWide };

// v + shift stays within int16 for every v (0..253) from this shift down.
constexpr int32_t kPackedShiftMax = 32767 - 253;

// With a gain of 256 the tone is v + shift + 128 clamped to 0..255: up or down
// by at most 255 in the three channels (a larger step saturates the same).
inline __m256i OffsetBytes(const ToneArgs* t, bool up) {
  const int32_t k = t ? t->shift + 128 : 0;
  const int32_t toward = up ? k : -k;
  const int32_t step = toward <= 0 ? 0 : toward >= 255 ? 255 : toward;
  return _mm256_set1_epi32(step * 0x010101);
}

struct Tone {
  __m256i gainHigh;  // the word pairs (0, gain)
  __m256i shift, gain;
  __m256i up, down;  // kOffset's steps
  __m256i gain8, drop;  // kHigh's words gain * 256 and drop
  explicit Tone(const ToneArgs* t)
      : gainHigh(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(t ? t->gain : 0) << 16))),
        shift(_mm256_set1_epi32(t ? t->shift : 0)),
        gain(_mm256_set1_epi32(t ? t->gain : 0)),
        up(OffsetBytes(t, true)),
        down(OffsetBytes(t, false)),
        gain8(_mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(t && t->high ? t->gain << 8 : 0)))),
        drop(_mm256_set1_epi16(static_cast<short>(t ? t->drop : 0))) {}
};

inline __m256i Window(const uint32_t* plane, uint32_t a) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + a)));
}

// One channel's window for each lane: lane 0 from plane dword a0, lane 1 from
// a1. Broadcast loads and a dword blend rather than an insert: they leave the
// shuffle units to the rest.
inline __m256i Windows(const uint32_t* plane, uint32_t a0, uint32_t a1) {
  return _mm256_blend_epi32(Window(plane, a0), Window(plane, a1), 0xF0);
}

// The three channel planes of the first row of windows (LensEntry.h).
struct Planes {
  const uint32_t* c0;
  const uint32_t* c1;
  const uint32_t* c2;
};

// What a group reads besides its windows, pixel k of a lane in dword k: the
// weights spread for the multiplies, and the byte shuffle that takes each
// pixel's neighbourhood out of its lane's window, (t, t + 4, t + 1, t + 5)
// for place t: the pixel and its right, lower and lower-right neighbours.
struct GroupArgs {
  __m256i wx, wy, place;
};

inline GroupArgs ArgsOf(const LensGroup& g) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.w));
  GroupArgs a;
  // The byte pair (255 - wx, wx) for the top and again for the bottom row,
  // and the word pair (255 - wy, wy): unpacks, which leave the shuffle units
  // to the windows.
  a.wx = _mm256_unpacklo_epi16(w, w);
  a.wy = _mm256_unpackhi_epi8(w, _mm256_setzero_si256());
  // Places are at most 15 (0x8F with the second window's bit) and the sums
  // stay within their bytes, so bit 7 still says which window.
  const __m256i p = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g.place)));
  a.place = _mm256_add_epi8(
      _mm256_shuffle_epi8(p, _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                              4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7)),
      _mm256_set1_epi32(0x05010400));
  return a;
}

// The eight pixels of one group from the neighbourhoods of each channel
// (dword k of a lane holds the four bytes of pixel k of that lane), in pixel
// order. The products and sums are those of BlendBilinear (ROUNDING.md).
template <ToneMode M>
inline __m256i Blend8(const GroupArgs& a, __m256i c0, __m256i c1, __m256i c2, __m256i bias, const Tone& tone) {
  const __m256i x0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(a.wx, c0), a.wy), bias);
  const __m256i x1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(a.wx, c1), a.wy), bias);
  const __m256i x2 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(a.wx, c2), a.wy), bias);
  if (M == kNoTone || M == kOffset) {
    // Each channel is byte 2 of its sum and byte 3 is 0: a shift moves blue
    // down to byte 0 and pmaddwd with (0, 256) green to byte 1 (one on the
    // shuffle units, one on the multipliers), and red comes with its word.
    const __m256i b = _mm256_srli_epi32(x0, 16);
    const __m256i g = _mm256_madd_epi16(x1, _mm256_set1_epi32(256 << 16));
    const __m256i px = _mm256_blend_epi16(_mm256_or_si256(b, g), x2, 0xAA);
    if (M == kNoTone) return px;
    // One of the steps is 0, and the fourth byte's is 0 in both.
    return _mm256_subs_epu8(_mm256_adds_epu8(px, tone.up), tone.down);
  }
  if (M == kHigh) {
    // Word 1 of each sum is V = v + shift + lift (the bias put shift + lift
    // there). A shift and a word blend put blue's and green's side by side.
    // The high half of V * (gain * 256) is floor(V * gain / 256); less drop
    // it is floor((v + shift) * gain / 256) + 128, which the unsigned pack
    // clamps to 0..255.
    const __m256i bg = _mm256_blend_epi16(_mm256_srli_epi32(x0, 16), x1, 0xAA);
    const __m256i tbg = _mm256_sub_epi16(_mm256_mulhi_epu16(bg, tone.gain8), tone.drop);
    const __m256i tr = _mm256_sub_epi16(_mm256_mulhi_epu16(x2, tone.gain8), tone.drop);
    // Per lane: blue and green of its four pixels, then red in the odd bytes
    // (the even ones are of no use); the fourth byte comes out 0.
    return _mm256_shuffle_epi8(_mm256_packus_epi16(tbg, tr),
                               _mm256_setr_epi8(0, 1, 9, -1, 2, 3, 11, -1, 4, 5, 13, -1, 6, 7, 15, -1,
                                                0, 1, 9, -1, 2, 3, 11, -1, 4, 5, 13, -1, 6, 7, 15, -1));
  }
  if (M == kPacked) {
    // Word 1 of each sum is v + shift (the bias put the shift there); one
    // pmaddwd with (0, gain) gives (v + shift) * gain exactly, the signed pack
    // clamps it to int16, and its high byte is then t clamped to -128..127.
    const __m256i bg = _mm256_packs_epi32(_mm256_madd_epi16(x0, tone.gainHigh), _mm256_madd_epi16(x1, tone.gainHigh));
    const __m256i rr = _mm256_madd_epi16(x2, tone.gainHigh);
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
  const auto channel = [&](__m256i x) {
    const __m256i d = _mm256_add_epi32(_mm256_srli_epi32(x, 16), tone.shift);
    const __m256i t = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(d, tone.gain), 8),
                                       _mm256_set1_epi32(128));
    return _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), _mm256_set1_epi32(255));
  };
  return _mm256_or_si256(_mm256_or_si256(channel(x0), _mm256_slli_epi32(channel(x1), 8)),
                         _mm256_slli_epi32(channel(x2), 16));
}

// All eight pixels within lane 0's window.
template <ToneMode M>
inline __m256i OneWindow(const Planes& p, const LensGroup& g, __m256i bias, const Tone& tone) {
  const GroupArgs a = ArgsOf(g);
  const uint32_t at = g.at[0];
  return Blend8<M>(a, _mm256_shuffle_epi8(Window(p.c0, at), a.place), _mm256_shuffle_epi8(Window(p.c1, at), a.place),
                   _mm256_shuffle_epi8(Window(p.c2, at), a.place), bias, tone);
}

// Each lane within a window of its own.
template <ToneMode M>
inline __m256i TwoWindows(const Planes& p, const LensGroup& g, __m256i bias, const Tone& tone) {
  const GroupArgs a = ArgsOf(g);
  const uint32_t a0 = g.at[0] & ~LensGroup::kOwn, a1 = g.at[1];
  return Blend8<M>(a, _mm256_shuffle_epi8(Windows(p.c0, a0, a1), a.place),
                   _mm256_shuffle_epi8(Windows(p.c1, a0, a1), a.place),
                   _mm256_shuffle_epi8(Windows(p.c2, a0, a1), a.place), bias, tone);
}

// Two windows a lane: a byte shuffle writes 0 where its control has bit 7
// set, so each window gives its own pixels and 0 for the others.
template <ToneMode M>
inline __m256i SplitWindows(const Planes& p, const LensGroup& g, const LensSplit* splits, __m256i bias,
                            const Tone& tone) {
  const GroupArgs a = ArgsOf(g);
  const LensSplit& s = splits[g.at[1] & ~LensGroup::kSplit];
  const __m256i second = _mm256_xor_si256(a.place, _mm256_set1_epi8(static_cast<char>(0x80)));
  const auto both = [&](const uint32_t* plane) {
    return _mm256_or_si256(_mm256_shuffle_epi8(Windows(plane, s.first[0], s.first[1]), a.place),
                           _mm256_shuffle_epi8(Windows(plane, s.second[0], s.second[1]), second));
  };
  return Blend8<M>(a, both(p.c0), both(p.c1), both(p.c2), bias, tone);
}

template <ToneMode M>
inline __m256i Group8(const Planes& p, const LensGroup& g, const LensSplit* splits, __m256i bias, const Tone& tone) {
  // Groups of one kind come in long runs (the map sees to it), so these
  // branches mostly predict.
  if (!(g.at[0] & LensGroup::kOwn)) return OneWindow<M>(p, g, bias, tone);
  if (!(g.at[1] & LensGroup::kSplit)) return TwoWindows<M>(p, g, bias, tone);
  return SplitWindows<M>(p, g, splits, bias, tone);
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
void GroupsWith(const Planes& p, const LensGroup* g, const LensSplit* splits, uint32_t* dst, int64_t n,
                const ToneArgs* tone, bool stream) {
  const Tone t(tone);
  // 255 * 32640 makes each sum that of BlendBilinear (ROUNDING.md); kPacked
  // adds the shift above it, kHigh the shift and its lift, modulo 2^32.
  const uint32_t shift = M == kPacked ? static_cast<uint32_t>(tone->shift) << 16
                         : M == kHigh ? static_cast<uint32_t>(tone->shift + tone->lift) << 16
                                      : 0u;
  const __m256i bias = _mm256_set1_epi32(static_cast<int>(255u * 32640u + shift));
  // The groups stream in beside the stores; asking for them eight groups
  // (384 bytes) ahead measured faster than the hardware's prefetch alone,
  // and than asking twice as far ahead.
  const auto ahead = [](const LensGroup* at) {
    _mm_prefetch(reinterpret_cast<const char*>(at + 8), _MM_HINT_T0);
  };
  int64_t i = 0;
  if (stream) {
    for (; i + 8 <= n; i += 8, ++g) {
      ahead(g);
      Store(dst + i, Group8<M>(p, *g, splits, bias, t), true);
    }
  } else {
    for (; i + 8 <= n; i += 8, ++g) {
      ahead(g);
      Store(dst + i, Group8<M>(p, *g, splits, bias, t), false);
    }
  }
  if (i < n) StoreLast(dst + i, Group8<M>(p, *g, splits, bias, t), n - i);
  if (stream) _mm_sfence();
}

}  // namespace

// In the pass this waits on the capture's and the planes' lines (from L3,
// after the blend's stream of groups) rather than on its shuffles: the same
// transpose in 512-bit vectors measured slower there, and seven byte permutes
// (VBMI) per sixteen columns, as fast as copying the bytes unshuffled, saved
// some 3 us a frame at 1920 x 1080, less than the pass lines can tell apart.
void LensPlanesAvx2(const uint32_t* capture, int32_t cw, int32_t ch, uint32_t* planes) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const size_t width = static_cast<size_t>(cw);
  // Rows past the last repeat it.
  const auto row = [&](int32_t y) { return capture + static_cast<size_t>(y < ch ? y : ch - 1) * width; };
  const auto load = [](const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  const auto store = [](uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); };
  const int32_t rows = ch / 2;
  for (int32_t r = 0; r < rows; ++r) {
    const uint32_t* r0 = row(2 * r);
    const uint32_t* r1 = row(2 * r + 1);
    const uint32_t* r2 = row(2 * r + 2);
    const uint32_t* r3 = row(2 * r + 3);
    uint32_t* out = planes + 3 * static_cast<size_t>(r) * width;
    int32_t x = 0;
    for (; x + 8 <= cw; x += 8) {
      // Per column a 4 x 4 byte transpose (rows into bytes, channels into
      // dwords), then per lane a 4 x 4 dword transpose (channels into vectors).
      const __m256i a = load(r0 + x), b = load(r1 + x), c = load(r2 + x), d = load(r3 + x);
      const __m256i ab0 = _mm256_unpacklo_epi8(a, b), ab1 = _mm256_unpackhi_epi8(a, b);
      const __m256i cd0 = _mm256_unpacklo_epi8(c, d), cd1 = _mm256_unpackhi_epi8(c, d);
      const __m256i q0 = _mm256_unpacklo_epi16(ab0, cd0), q1 = _mm256_unpackhi_epi16(ab0, cd0);
      const __m256i q2 = _mm256_unpacklo_epi16(ab1, cd1), q3 = _mm256_unpackhi_epi16(ab1, cd1);
      const __m256i t0 = _mm256_unpacklo_epi32(q0, q1), t1 = _mm256_unpackhi_epi32(q0, q1);
      const __m256i t2 = _mm256_unpacklo_epi32(q2, q3), t3 = _mm256_unpackhi_epi32(q2, q3);
      store(out + x, _mm256_xor_si256(_mm256_unpacklo_epi64(t0, t2), flip));
      store(out + width + x, _mm256_xor_si256(_mm256_unpackhi_epi64(t0, t2), flip));
      store(out + 2 * width + x, _mm256_xor_si256(_mm256_unpacklo_epi64(t1, t3), flip));
    }
    for (; x < cw; ++x) {
      const uint32_t w[4] = {r0[x], r1[x], r2[x], r3[x]};
      for (int c = 0; c < 3; ++c) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= (((w[k] >> (8 * c)) & 0xFFu) ^ 0x80u) << (8 * k);
        out[static_cast<size_t>(c) * width + static_cast<size_t>(x)] = v;
      }
    }
  }
  // Windows at the last columns read up to three dwords past them.
  uint32_t* end = planes + 3 * static_cast<size_t>(rows) * width;
  for (int k = 0; k < 4; ++k) end[k] = 0;
}

void LensBlendGroupsAvx2(const uint32_t* planes, int32_t cw, const LensGroup* groups, const LensSplit* splits,
                         uint32_t* dst, int64_t n, const ToneArgs* tone, bool stream) {
  const size_t width = static_cast<size_t>(cw);
  const Planes p{planes, planes + width, planes + 2 * width};
  if (!tone) {
    GroupsWith<kNoTone>(p, groups, splits, dst, n, tone, stream);
  } else if (tone->gain == 256) {
    GroupsWith<kOffset>(p, groups, splits, dst, n, tone, stream);
  } else if (tone->high) {
    GroupsWith<kHigh>(p, groups, splits, dst, n, tone, stream);
  } else if (tone->shift <= kPackedShiftMax) {
    GroupsWith<kPacked>(p, groups, splits, dst, n, tone, stream);
  } else {
    GroupsWith<kWide>(p, groups, splits, dst, n, tone, stream);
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
