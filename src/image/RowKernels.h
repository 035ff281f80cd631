// The row kernels behind the fast passes, one set per instruction set. Only
// declarations and plain data here: this header is included by code built for
// newer processors, and an inline function emitted there could be picked by the
// linker for the whole program.
//
// Bilinear rows hold, per output pixel, the channel sums of the horizontal
// blend, top = (255 - wx) * a + wx * b (at most 65025), as signed 16-bit
// values: top ^ 0x8000 in the portable and SSE2 sets, four per pixel in pixel
// order; top - 32640 in AVX2 (its 8-bit products give that), three channels
// laid out channel by channel in groups of 16 pixels (RowsBilinearAvx2.cpp).
// Only the vertical step of the same set reads them. The fourth channel is not
// meaningful; the vertical step writes 0 there.
#pragma once

#include <cstdint>

#include "image/Kernel.h"
#include "image/LensEntry.h"

namespace vizo::rows {

// Tone for kernels that apply it in vector arithmetic rather than by table:
// v = (((ch + shift) * gain) >> 8) + 128, clamped to 0..255, where
// shift = Offset - 128 and gain = Gain, each limited to int16 (see ROUNDING.md
// for why the limits change no pixel).
//
// Where the tone fits 16-bit lanes (every setting in -20..20 does), the
// vectors form it as mulhi((ch << scale) + (shift << scale), gain << (8 - scale)),
// which is ((ch + shift) * gain) >> 8 exactly: narrow says so, and scale is the
// largest shift that keeps both factors within int16.
struct ToneArgs {
  int32_t shift;
  int32_t gain;
  bool narrow = false;
  int32_t scale = 0;
  int32_t scaledShift = 0;  // shift << scale, taken modulo 2^16
  int32_t scaledGain = 0;   // gain << (8 - scale)
  // Gains below 256 where every value fits (ROUNDING.md): the lens groups
  // add lift (a multiple of 256) to the shift, so that v + shift + lift is
  // never negative, take floor(V * gain / 256) of V = v + shift + lift as
  // an unsigned 16-bit high product and subtract drop = lift * gain / 256 -
  // 128.
  bool high = false;
  int32_t lift = 0;
  int32_t drop = 0;
};

// A colour view (image/View.h) for the kernels, applied in place to toned
// words: invert and greyscale in the channels themselves; a simulation
// through the linear table, rows distinct rows of the matrix (row[r], channel
// order, 12 fraction bits) and the encoding table, output channel i taking
// row rowOf[i].
//
// Simulations whose rows allow it are looked up in tables drawn up from the
// same numbers (View.cpp), keyed by the two channels beside the "own" one,
// as a 16-bit number:
//  kPair  own channel 0 or 2 (ownShift 0 or 16). e = pair[key]: byte 0 the
//         output of the row without the own channel, in both channels that
//         take it; e >> 8 the start of the own row's line of own[], indexed
//         by the own channel's byte. Where there are at most 256 lines,
//         pair16[key] instead (half the cache), the start being e & 0xFF00.
//  kLuma  own channel 0, one row for all three channels: pair[key] is the
//         key channels' part of the sum plus 2048; add ownWeight *
//         linear[own channel], shift, clamp, encode.
struct ViewArgs {
  enum Kind { kNone, kInvert, kGrey, kSimulate, kPair, kLuma };
  Kind kind = kNone;
  const uint16_t* linear = nullptr;
  const uint8_t* encode = nullptr;
  int32_t rows = 0;
  int16_t row[3][3] = {};
  uint8_t rowOf[3] = {};
  const uint32_t* pair = nullptr;
  const uint16_t* pair16 = nullptr;
  const uint8_t* own = nullptr;
  int32_t ownShift = 0;
  int32_t ownWeight = 0;
};

// One output row of the lens for the map's build, as SampleLensAt gives it:
// per column x, dx[x] = x - cx and dx2[x] = dx[x]^2 (formed in double); dy
// and dy2 the same for the row. k, cx and cy are the geometry's floats.
struct LensRowArgs {
  float k, cx, cy;
  const float* dx;
  const double* dx2;
  float dy;
  double dy2;
};

// The samples of a stretch of lens pixels, one array per field.
struct LensPoints {
  int32_t* sx;
  int32_t* sy;
  int32_t* wx;
  int32_t* wy;
};

// Filled by member name; a kernel a set lacks stays null.
struct RowKernels {
  Kernel kind;
  // Vertical and lens kernels tone their output themselves (tone non-null);
  // otherwise the caller tones each row by table.
  bool fusedTone;
  // Blocks sxFirst..sxLast of one capture row: zoom output pixels per block,
  // the first at out[0]. weight[i] is the weight of phase i of a block.
  void (*horizontal)(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                     const uint16_t* weight, uint16_t* out);
  // n output pixels from two horizontal rows, wy in 0..255 toward bottom.
  // Reads whole vectors (AVX2: whole groups of 16 pixels, which its
  // horizontal step writes): both rows need 16 pixels of slack beyond n.
  void (*vertical)(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                   int32_t n, const ToneArgs* tone);
  // The rows of one block, which share their two horizontal rows: row r gets
  // weight wy[r] and goes to dst[r]. Same slack as vertical. view (null for
  // none) is applied to every row after the tone, so a set that tones by
  // table is given one only where there is no tone.
  void (*verticalBlock)(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                        int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                        const ViewArgs* view);
  // n lens pixels blended from the capture words (width cw).
  void (*lensBlend)(const uint32_t* capture, int32_t cw, const LensEntry* entries, uint32_t* dst,
                    int32_t n, const ToneArgs* tone);
  // n words toned into dst (fourth byte 0); null where the caller tones by table.
  void (*toneRow)(const uint32_t* src, uint32_t* dst, int32_t n, const ToneArgs* tone) = nullptr;
  // dst[i] = words[index[i]], for the nearest lens.
  void (*gather)(const uint32_t* words, const uint32_t* index, uint32_t* dst, int32_t n);
  // Optional, together: the lens from groups of eight pixels. lensPlanes lays
  // the capture out as windows (ch / 2 plane rows of 3 * cw dwords,
  // and 4 more); lensBlendGroups blends n pixels (groups of n / 8 rounded up)
  // from them into dst. stream: dst is 32-byte aligned and large enough that
  // the stores should bypass the caches.
  void (*lensPlanes)(const uint32_t* capture, int32_t cw, int32_t ch, uint32_t* planes) = nullptr;
  void (*lensBlendGroups)(const uint32_t* planes, int32_t cw, const LensGroup* groups, const LensSplit* splits,
                          uint32_t* dst, int64_t n, const ToneArgs* tone, bool stream) = nullptr;
  void (*gatherGroups)(const uint32_t* words, const LensNearGroup* groups, const LensNearSpill* spills,
                       uint32_t* dst, int64_t n, bool stream) = nullptr;
  // The view of n words in place; the fourth byte comes out 0.
  void (*viewRow)(uint32_t* words, int32_t n, const ViewArgs* view) = nullptr;
  // Optional, for the map's build: columns 0 .. n - 1 of one lens row into
  // out, four at a time (the arrays have room for n rounded up to 4).
  void (*lensRow)(const LensRowArgs* row, int32_t n, const LensPoints* out) = nullptr;
  // Optional: LensGroup of each run of eight samples from `from` on whose
  // neighbourhoods lie wholly inside a capture of cw x ch with weights in
  // 0..255 and each lane's within one window (the common case the map packs
  // without clamping), in one window for all eight where they fit; stops at
  // the first run that does not, or after `groups` runs. Returns how many it
  // packed.
  int64_t (*lensPack)(const LensPoints* from, int64_t groups, int32_t cw, int32_t ch, LensGroup* out) = nullptr;
};

// Null while the scalar reference is in force.
const RowKernels* Active();

extern const RowKernels kPortable;
#if defined(VIZO_HAVE_SSE2)
extern const RowKernels kSse2;
#endif
#if defined(VIZO_HAVE_AVX2)
extern const RowKernels kAvx2;
#endif
#if defined(VIZO_HAVE_AVX512)
extern const RowKernels kAvx512;
#endif

// Shared by the kernel sets.
void HorizontalPortable(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                        const uint16_t* weight, uint16_t* out);
void VerticalPortable(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                      int32_t n, const ToneArgs* tone);
void LensBlendPortable(const uint32_t* capture, int32_t cw, const LensEntry* entries, uint32_t* dst,
                       int32_t n, const ToneArgs* tone);
void GatherPortable(const uint32_t* words, const uint32_t* index, uint32_t* dst, int32_t n);
void ViewRowPortable(uint32_t* words, int32_t n, const ViewArgs* view);
// A simulation (kSimulate, kPair or kLuma) of n words in place, one at a time.
void SimulateWords(uint32_t* words, int32_t n, const ViewArgs* view);
void ViewRowSse2(uint32_t* words, int32_t n, const ViewArgs* view);
void ViewRowAvx2(uint32_t* words, int32_t n, const ViewArgs* view);
// Any vertical kernel over the rows of a block, one row at a time.
void VerticalBlockPortable(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                           int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                           const ViewArgs* view);
void VerticalBlockSse2(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                       int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                       const ViewArgs* view);
void ToneRowSse2(const uint32_t* src, uint32_t* dst, int32_t n, const ToneArgs* tone);
void HorizontalSse2(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                    const uint16_t* weight, uint16_t* out);
void VerticalSse2(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                  int32_t n, const ToneArgs* tone);
void LensBlendSse2(const uint32_t* capture, int32_t cw, const LensEntry* entries, uint32_t* dst,
                   int32_t n, const ToneArgs* tone);
void HorizontalAvx2(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                    const uint16_t* weight, uint16_t* out);
void VerticalAvx2(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                  int32_t n, const ToneArgs* tone);
void VerticalBlockAvx2(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                       int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                       const ViewArgs* view);
void ToneRowAvx2(const uint32_t* src, uint32_t* dst, int32_t n, const ToneArgs* tone);
void GatherAvx2(const uint32_t* words, const uint32_t* index, uint32_t* dst, int32_t n);
void LensPlanesAvx2(const uint32_t* capture, int32_t cw, int32_t ch, uint32_t* planes);
void LensBlendGroupsAvx2(const uint32_t* planes, int32_t cw, const LensGroup* groups, const LensSplit* splits,
                         uint32_t* dst, int64_t n, const ToneArgs* tone, bool stream);
void GatherGroupsAvx2(const uint32_t* words, const LensNearGroup* groups, const LensNearSpill* spills,
                      uint32_t* dst, int64_t n, bool stream);
void LensRowAvx2(const LensRowArgs* row, int32_t n, const LensPoints* out);
int64_t LensPackAvx2(const LensPoints* from, int64_t groups, int32_t cw, int32_t ch, LensGroup* out);
void LensBlendGroupsAvx512(const uint32_t* planes, int32_t cw, const LensGroup* groups, const LensSplit* splits,
                           uint32_t* dst, int64_t n, const ToneArgs* tone, bool stream);

}  // namespace vizo::rows
