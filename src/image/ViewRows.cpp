// The colour views as row kernels in plain C++: the distinct rows of a
// simulation's matrix once each, otherwise the reference's arithmetic.
#include "image/RowKernels.h"

namespace vizo::rows {

void ViewRowPortable(uint32_t* words, int32_t n, const ViewArgs* view) {
  const ViewArgs& v = *view;
  switch (v.kind) {
    case ViewArgs::kNone:
      return;
    case ViewArgs::kInvert:
      for (int32_t i = 0; i < n; ++i) words[i] = ~words[i] & 0x00FFFFFFu;
      return;
    case ViewArgs::kGrey:
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t w = words[i];
        const uint32_t y = (19 * (w & 0xFF) + 183 * ((w >> 8) & 0xFF) + 54 * ((w >> 16) & 0xFF) + 128) >> 8;
        words[i] = y * 0x010101u;
      }
      return;
    case ViewArgs::kSimulate:
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t w = words[i];
        const int32_t l0 = v.linear[w & 0xFF], l1 = v.linear[(w >> 8) & 0xFF], l2 = v.linear[(w >> 16) & 0xFF];
        uint32_t o[3] = {};
        for (int32_t r = 0; r < v.rows; ++r) {
          int32_t s = (v.row[r][0] * l0 + v.row[r][1] * l1 + v.row[r][2] * l2 + 2048) >> 12;
          s = s < 0 ? 0 : s > 4095 ? 4095 : s;
          o[r] = v.encode[s];
        }
        words[i] = o[v.rowOf[0]] | o[v.rowOf[1]] << 8 | o[v.rowOf[2]] << 16;
      }
      return;
  }
}

}  // namespace vizo::rows
