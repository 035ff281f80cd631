// The row kernels in plain C++, for processors without a vector set of ours.
#include "image/Bilinear.h"
#include "image/RowKernels.h"

namespace vizo::rows {

void HorizontalPortable(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                        const uint16_t* weight, uint16_t* out) {
  for (int32_t sx = sxFirst; sx <= sxLast; ++sx) {
    const uint32_t a = src[sx], b = src[sx + 1];
    for (int32_t i = 0; i < zoom; ++i, out += 4) {
      const uint32_t w = weight[i];
      for (int c = 0; c < 4; ++c) {
        const uint32_t ca = (a >> (8 * c)) & 0xFF, cb = (b >> (8 * c)) & 0xFF;
        out[c] = static_cast<uint16_t>(((255 - w) * ca + w * cb) ^ 0x8000u);
      }
    }
  }
}

// Tone by table, in the caller.
void VerticalPortable(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                      int32_t n, const ToneArgs*) {
  for (int32_t i = 0; i < n; ++i, top += 4, bottom += 4) {
    uint32_t word = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t t = top[c] ^ 0x8000u, b = bottom[c] ^ 0x8000u;
      word |= (((255 - wy) * t + wy * b) >> 16) << (8 * c);
    }
    dst[i] = word;
  }
}

void LensBlendPortable(const uint32_t* capture, int32_t cw, const LensEntry* e, uint32_t* dst,
                       int32_t n, const ToneArgs*) {
  for (int32_t i = 0; i < n; ++i, ++e) {
    const uint32_t* top = capture + (e->index2 >> 1);
    const uint32_t* bottom = top + cw;
    dst[i] = BlendBilinear(top[0], top[1], bottom[0], bottom[1], e->wx, e->wy);
  }
}

void VerticalBlockPortable(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                           int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                           const ViewArgs* view) {
  for (int32_t r = 0; r < rows; ++r) {
    VerticalPortable(top, bottom, wy[r], dst[r], n, tone);
    if (view) ViewRowPortable(dst[r], n, view);
  }
}

void GatherPortable(const uint32_t* words, const uint32_t* index, uint32_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = words[index[i]];
}

const RowKernels kPortable = {
    .kind = Kernel::Portable,
    .fusedTone = false,
    .horizontal = HorizontalPortable,
    .vertical = VerticalPortable,
    .verticalBlock = VerticalBlockPortable,
    .lensBlend = LensBlendPortable,
    .gather = GatherPortable,
    .viewRow = ViewRowPortable,
};

}  // namespace vizo::rows
