#include "image/View.h"

#include <cmath>

#include "image/Rounding.h"

namespace vizo {
namespace {

struct ViewInfo {
  const char* name;
  const char* caption;
};

constexpr ViewInfo kViews[kViewCount] = {
    {"normal", "normální"},         {"invert", "inverze"},
    {"grey", "šedá"},               {"protanopia", "protanopie"},
    {"deuteranopia", "deuteranopie"}, {"tritanopia", "tritanopie"},
    {"achromatopsia", "achromatopsie"},
};

// The simulations in linear sRGB, rows and columns in R, G, B order, 12
// fraction bits, each row summing to 4096 so that white and every grey stay
// as they are. The dichromacies are the projections of Viénot, Brettel and
// Mollon (1999): 0.11238 / 0.88762 (protanopia), 0.29275 / 0.70725
// (deuteranopia), 0.14461 / 0.85924 / 0.14076 (tritanopia); achromatopsia is
// Rec. 709 luminance, 0.2126 / 0.7152 / 0.0722, in every row.
using Matrix = int32_t[3][3];
constexpr Matrix kProtanopia = {{460, 3636, 0}, {460, 3636, 0}, {16, -16, 4096}};
constexpr Matrix kDeuteranopia = {{1199, 2897, 0}, {1199, 2897, 0}, {-92, 92, 4096}};
constexpr Matrix kTritanopia = {{4096, 592, -592}, {0, 3519, 577}, {0, 3519, 577}};
constexpr Matrix kAchromatopsia = {{871, 2929, 296}, {871, 2929, 296}, {871, 2929, 296}};

const Matrix* MatrixOf(TView v) {
  switch (v) {
    case TView::Protanopia: return &kProtanopia;
    case TView::Deuteranopia: return &kDeuteranopia;
    case TView::Tritanopia: return &kTritanopia;
    case TView::Achromatopsia: return &kAchromatopsia;
    default: return nullptr;
  }
}

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double FromLinear(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

}  // namespace

TView NextView(TView v) { return static_cast<TView>((static_cast<int>(v) + 1) % kViewCount); }

const char* ViewName(TView v) { return kViews[static_cast<int>(v)].name; }
const char* ViewCaption(TView v) { return kViews[static_cast<int>(v)].caption; }

std::optional<TView> ViewFromName(std::string_view name) {
  for (int i = 0; i < kViewCount; ++i) {
    if (name == kViews[i].name) return static_cast<TView>(i);
  }
  return std::nullopt;
}

const ViewTables& LinearTables() {
  // Every value lies at least 1.6e-4 from a rounding half, far beyond what a
  // maths library's last-place error in pow could move.
  static const ViewTables tables = [] {
    ViewTables t{};
    for (int c = 0; c < 256; ++c) t.linear[c] = static_cast<uint16_t>(RoundHalfEven(4095.0 * ToLinear(c / 255.0)));
    for (int l = 0; l < 4096; ++l) t.encode[l] = static_cast<uint8_t>(RoundHalfEven(255.0 * FromLinear(l / 4095.0)));
    return t;
  }();
  return tables;
}

TViewParams PrepareView(TView v) {
  TViewParams p;
  p.view = v;
  p.Active = v != TView::Normal;
  if (const Matrix* m = MatrixOf(v)) {
    // Channel i of a word is component 2 - i of R, G, B.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) p.matrix[i][j] = (*m)[2 - i][2 - j];
    }
  }
  return p;
}

rows::ViewArgs ViewArgsFor(const TViewParams& p) {
  rows::ViewArgs a;
  switch (p.view) {
    case TView::Normal: a.kind = rows::ViewArgs::kNone; return a;
    case TView::Invert: a.kind = rows::ViewArgs::kInvert; return a;
    case TView::Grey: a.kind = rows::ViewArgs::kGrey; return a;
    default: break;
  }
  a.kind = rows::ViewArgs::kSimulate;
  const ViewTables& t = LinearTables();
  a.linear = t.linear;
  a.encode = t.encode;
  // Every simulation has at most two different rows: compute each once.
  a.rows = 0;
  for (int i = 0; i < 3; ++i) {
    int found = -1;
    for (int r = 0; r < a.rows; ++r) {
      bool same = true;
      for (int j = 0; j < 3; ++j) same = same && a.row[r][j] == p.matrix[i][j];
      if (same) found = r;
    }
    if (found < 0) {
      found = a.rows++;
      for (int j = 0; j < 3; ++j) a.row[found][j] = static_cast<int16_t>(p.matrix[i][j]);
    }
    a.rowOf[i] = static_cast<uint8_t>(found);
  }
  return a;
}

}  // namespace vizo
