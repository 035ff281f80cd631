#include "image/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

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

namespace {

// The tables of one simulation (ViewArgs): drawn up once, on first use, and
// kept for the life of the program.
struct Lookup {
  std::vector<uint32_t> pair;
  std::vector<uint16_t> pair16;
  std::vector<uint8_t> own;
};

int32_t Clamp4095(int32_t s) { return s < 0 ? 0 : s > 4095 ? 4095 : s; }

// A row that passes its own channel through at weight 4096: with X the rest
// of the sum, (4096 L + X) >> 12 is L + (X >> 12) exactly, so the key channels
// give an offset d and the own channel is Encode[clamp(Linear[c] + d)],
// one line of own[] per d. The other row has no weight on the own channel and
// is a byte of the key channels alone.
void DrawPair(const rows::ViewArgs& a, int32_t o, int32_t j, Lookup& t) {
  const ViewTables& v = LinearTables();
  const int32_t q = 1 - o, k0 = j == 0 ? 1 : 0, k1 = k0 + 1;
  std::vector<int32_t> d(65536);
  int32_t dMin = INT32_MAX, dMax = INT32_MIN;
  t.pair.resize(65536);
  for (int32_t key = 0; key < 65536; ++key) {
    const int32_t l0 = v.linear[key & 0xFF], l1 = v.linear[key >> 8];
    d[key] = (a.row[o][k0] * l0 + a.row[o][k1] * l1 + 2048) >> 12;
    dMin = std::min(dMin, d[key]);
    dMax = std::max(dMax, d[key]);
    t.pair[key] = v.encode[Clamp4095((a.row[q][k0] * l0 + a.row[q][k1] * l1 + 2048) >> 12)];
  }
  for (int32_t key = 0; key < 65536; ++key) t.pair[key] |= static_cast<uint32_t>(d[key] - dMin) << 16;
  if (dMax - dMin < 256) {
    // The line's start as dIndex << 8 itself.
    t.pair16.resize(65536);
    for (int32_t key = 0; key < 65536; ++key) {
      t.pair16[key] = static_cast<uint16_t>((t.pair[key] & 0xFF) | (t.pair[key] >> 8));
    }
    t.pair.clear();
  }
  t.own.resize(static_cast<size_t>(dMax - dMin + 1) * 256);
  for (int32_t k = dMin; k <= dMax; ++k) {
    uint8_t* line = &t.own[static_cast<size_t>(k - dMin) * 256];
    for (int32_t c = 0; c < 256; ++c) line[c] = v.encode[Clamp4095(v.linear[c] + k)];
  }
}

// One row for every channel: the key channels' part of the sum, with the rounding.
void DrawLuma(const rows::ViewArgs& a, Lookup& t) {
  const ViewTables& v = LinearTables();
  t.pair.resize(65536);
  for (int32_t key = 0; key < 65536; ++key) {
    t.pair[key] = static_cast<uint32_t>(a.row[0][1] * v.linear[key & 0xFF] + a.row[0][2] * v.linear[key >> 8] + 2048);
  }
}

// Picks the table form the rows allow, if any, and fills its fields of a.
void UseLookup(TView view, rows::ViewArgs& a) {
  int32_t ownRow = -1, ownChannel = -1;
  if (a.rows == 2) {
    for (int32_t o = 0; o < 2 && ownRow < 0; ++o) {
      for (int32_t j : {0, 2}) {
        // The own row must feed channel j alone, and the other row must skip it.
        const bool alone = a.rowOf[j] == o && a.rowOf[(j + 1) % 3] != o && a.rowOf[(j + 2) % 3] != o;
        if (a.row[o][j] == 4096 && a.row[1 - o][j] == 0 && alone) {
          ownRow = o;
          ownChannel = j;
          break;
        }
      }
    }
    if (ownRow < 0) return;
  } else if (a.rows != 1) {
    return;
  }
  static std::array<std::once_flag, kViewCount> once;
  static std::array<std::unique_ptr<Lookup>, kViewCount> lookups;
  const int32_t index = static_cast<int>(view);
  std::call_once(once[index], [&] {
    auto t = std::make_unique<Lookup>();
    a.rows == 2 ? DrawPair(a, ownRow, ownChannel, *t) : DrawLuma(a, *t);
    lookups[index] = std::move(t);
  });
  const Lookup& t = *lookups[index];
  a.pair = t.pair.empty() ? nullptr : t.pair.data();
  a.pair16 = t.pair16.empty() ? nullptr : t.pair16.data();
  if (a.rows == 2) {
    a.kind = rows::ViewArgs::kPair;
    a.own = t.own.data();
    a.ownShift = 8 * ownChannel;
  } else {
    a.kind = rows::ViewArgs::kLuma;
    a.ownWeight = a.row[0][0];
  }
}

}  // namespace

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
  UseLookup(p.view, a);
  return a;
}

}  // namespace vizo
