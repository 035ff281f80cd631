// Colour views, applied to every output pixel after brightness and contrast:
// invert, greyscale, and simulations of colour blindness in linear light.
// With the view normal nothing is applied and the passes are as without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "image/RowKernels.h"

namespace vizo {

// In the order one key steps through them.
enum class TView : uint8_t {
  Normal,
  Invert,
  Grey,
  Protanopia,
  Deuteranopia,
  Tritanopia,
  Achromatopsia,
};
constexpr int kViewCount = 7;

TView NextView(TView v);
// "normal", "invert", "grey", "protanopia", ... : vizo-frame's and the settings file's words.
const char* ViewName(TView v);
std::optional<TView> ViewFromName(std::string_view name);
// The view as the window's notice names it, in Czech (UTF-8).
const char* ViewCaption(TView v);

// The linear-light tables shared by every simulation (ROUNDING.md):
// Linear[c] = round(4095 * sRGB-to-linear(c / 255)), 0..4095, and
// Encode[l] = round(255 * linear-to-sRGB(l / 4095)).
struct ViewTables {
  uint16_t linear[256];
  uint8_t encode[4096];
};
const ViewTables& LinearTables();

struct TViewParams {
  TView view = TView::Normal;
  bool Active = false;
  // Simulations: output channel i (0 blue, 1 green, 2 red) in linear light is
  // (sum over j of matrix[i][j] * Linear[channel j] + 2048) >> 12, clamped to
  // 0..4095, then Encode[] of it. 12 fraction bits, each row summing to 4096.
  int32_t matrix[3][3] = {};
};

TViewParams PrepareView(TView v);

// The view of one toned word; the fourth byte of the result is 0.
inline uint32_t ApplyView(const TViewParams& p, uint32_t word) {
  const int32_t c[3] = {static_cast<int32_t>(word & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
                        static_cast<int32_t>((word >> 16) & 0xFF)};
  switch (p.view) {
    case TView::Normal:
      return word;
    case TView::Invert:
      return (255u - c[0]) | (255u - c[1]) << 8 | (255u - c[2]) << 16;
    case TView::Grey: {
      // Rec. 709 luma in 8.8 fixed point, rounded half up.
      const uint32_t y = static_cast<uint32_t>(19 * c[0] + 183 * c[1] + 54 * c[2] + 128) >> 8;
      return y * 0x010101u;
    }
    default: {
      const ViewTables& t = LinearTables();
      const int32_t l[3] = {t.linear[c[0]], t.linear[c[1]], t.linear[c[2]]};
      uint32_t out = 0;
      for (int i = 0; i < 3; ++i) {
        int32_t s = (p.matrix[i][0] * l[0] + p.matrix[i][1] * l[1] + p.matrix[i][2] * l[2] + 2048) >> 12;
        s = s < 0 ? 0 : s > 4095 ? 4095 : s;
        out |= static_cast<uint32_t>(t.encode[s]) << (8 * i);
      }
      return out;
    }
  }
}

// The same view for the row kernels.
rows::ViewArgs ViewArgsFor(const TViewParams& p);

}  // namespace vizo
