#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "image/FishEye.h"
#include "image/RowKernels.h"
#include "image/ToneTable.h"

namespace vizo {

namespace {

// Where a pixel samples and with which weights, as SampleLens gives them.
struct LensPoint {
  int32_t sx, sy, wx, wy;
};

// The lens samples of a geometry row by row, into plain arrays: by the kernel
// set's row kernel where it has one, else by SampleLensAt itself. Each row's
// arrays need room for its width rounded up to 4.
class LensSweep {
 public:
  LensSweep(int32_t w, const LensGeometry& lens, const rows::RowKernels* k)
      : lens_(lens), w_(w), row_(k ? k->lensRow : nullptr) {
    const size_t n = static_cast<size_t>(w);
    columns_.resize(n);
    for (size_t x = 0; x < n; ++x) columns_[x] = LensAxisAt(lens.cx, static_cast<int32_t>(x));
    if (row_) {
      // Padded to whole vectors with the last column; those samples are not used.
      const size_t padded = (n + 3) & ~size_t{3};
      dx_.resize(padded);
      dx2_.resize(padded);
      for (size_t x = 0; x < padded; ++x) {
        const LensAxis& a = columns_[std::min(x, n - 1)];
        dx_[x] = a.d;
        dx2_[x] = a.d2;
      }
    }
  }

  void Row(int32_t y, const rows::LensPoints& out) const {
    const LensAxis row = LensAxisAt(lens_.cy, y);
    if (row_) {
      const rows::LensRowArgs args{lens_.k, lens_.cx, lens_.cy, dx_.data(), dx2_.data(), row.d, row.d2};
      row_(&args, w_, &out);
      return;
    }
    for (int32_t x = 0; x < w_; ++x) {
      const LensSample p = SampleLensAt(lens_, columns_[static_cast<size_t>(x)], row);
      out.sx[x] = p.sx;
      out.sy[x] = p.sy;
      out.wx[x] = p.wx;
      out.wy[x] = p.wy;
    }
  }

 private:
  LensGeometry lens_;
  int32_t w_;
  void (*row_)(const rows::LensRowArgs*, int32_t, const rows::LensPoints*);
  std::vector<LensAxis> columns_;
  std::vector<float> dx_;
  std::vector<double> dx2_;
};

// Sample arrays for `count` points (and the padding a row kernel writes).
struct PointBuffer {
  explicit PointBuffer(size_t count) : data(4 * ((count + 3) & ~size_t{3})) {}
  rows::LensPoints At(size_t i) {
    const size_t stride = data.size() / 4;
    int32_t* p = data.data() + i;
    return {p, p + stride, p + 2 * stride, p + 3 * stride};
  }
  LensPoint Point(size_t i) const {
    const size_t stride = data.size() / 4;
    return {data[i], data[i + stride], data[i + 2 * stride], data[i + 3 * stride]};
  }
  void Move(size_t from, size_t to) {
    const size_t stride = data.size() / 4;
    for (size_t c = 0; c < 4; ++c) data[c * stride + to] = data[c * stride + from];
  }
  std::vector<int32_t> data;
};

// Calls visit(i, point) for every output pixel i in order; stops at the first
// visit that returns false.
template <class Visit>
bool Sweep(int32_t w, int32_t h, const rows::RowKernels* k, Visit&& visit) {
  const LensSweep sweep(w, LensFor(w, h), k);
  const size_t n = static_cast<size_t>(w);
  PointBuffer points(n);
  size_t i = 0;
  for (int32_t y = 0; y < h; ++y) {
    sweep.Row(y, points.At(0));
    for (size_t x = 0; x < n; ++x) {
      if (!visit(i++, points.Point(x))) return false;
    }
  }
  return true;
}

inline uint32_t NearestIndex(const LensPoint& p, int32_t cw, int32_t ch) {
  const int32_t x0 = std::clamp(p.sx, 0, cw - 1), y0 = std::clamp(p.sy, 0, ch - 1);
  return static_cast<uint32_t>(y0) * static_cast<uint32_t>(cw) + static_cast<uint32_t>(x0);
}

// The top-left of a sample's 2 x 2 neighbourhood, inside the capture, and
// its weights.
struct LensCorner {
  int32_t left, top;
  uint8_t wx, wy;
};

// The neighbourhood of a sample; false where a weight leaves 0..255, which
// only float positions far beyond any screen (past 2^22) could do: such a
// lens is left to the reference.
inline bool BlendCorner(const LensPoint& p, int32_t cw, int32_t ch, LensCorner& e) {
  if (static_cast<uint32_t>(p.wx) > 255 || static_cast<uint32_t>(p.wy) > 255) return false;
  e.wx = static_cast<uint8_t>(p.wx);
  e.wy = static_cast<uint8_t>(p.wy);
  if (static_cast<uint32_t>(p.sx) < static_cast<uint32_t>(cw - 1) &&
      static_cast<uint32_t>(p.sy) < static_cast<uint32_t>(ch - 1)) {  // the whole neighbourhood inside
    e.left = p.sx;
    e.top = p.sy;
    return true;
  }
  const int32_t x0 = std::clamp(p.sx, 0, cw - 1), y0 = std::clamp(p.sy, 0, ch - 1);
  e.left = x0;
  e.top = y0;
  if (std::clamp(p.sx + 1, 0, cw - 1) == x0) {  // right neighbour clamped onto the sample
    e.left = x0 - 1;
    e.wx = 255;
    if (e.left < 0) {  // sx + 1 < 0: the sample is column 0 and so is its neighbour
      e.left = 0;
      e.wx = 0;
    }
  }
  if (std::clamp(p.sy + 1, 0, ch - 1) == y0) {
    e.top = y0 - 1;
    e.wy = 255;
    if (e.top < 0) {
      e.top = 0;
      e.wy = 0;
    }
  }
  return true;
}

inline bool BlendEntry(const LensPoint& p, int32_t cw, int32_t ch, LensEntry& e) {
  LensCorner c;
  if (!BlendCorner(p, cw, ch, c)) return false;
  e.wx = c.wx;
  e.wy = c.wy;
  e.wxc = static_cast<uint8_t>(255 - c.wx);
  e.wyc = static_cast<uint8_t>(255 - c.wy);
  e.index2 = 2 * (static_cast<uint32_t>(c.top) * static_cast<uint32_t>(cw) + static_cast<uint32_t>(c.left));
  return true;
}

// A window of the planes (LensEntry.h): its first column and (even) row.
struct LensWindow {
  int32_t column, row;
};

// The window that holds the neighbourhoods c[from..to), if there is one.
bool FitWindow(const LensCorner* c, int from, int to, LensWindow& w) {
  w = {c[from].left, c[from].top};
  for (int j = from; j < to; ++j) {
    w.column = std::min(w.column, c[j].left);
    w.row = std::min(w.row, c[j].top);
  }
  w.row &= ~1;
  for (int j = from; j < to; ++j) {
    if (c[j].left - w.column > 2 || c[j].top - w.row > 2) return false;
  }
  return true;
}

uint32_t WindowAt(const LensWindow& w, int32_t cw) {
  // Below 2^31: the map refuses larger planes.
  return static_cast<uint32_t>(w.row / 2) * 3u * static_cast<uint32_t>(cw) + static_cast<uint32_t>(w.column);
}

uint8_t PlaceIn(const LensCorner& c, const LensWindow& w) {
  return static_cast<uint8_t>(4 * (c.left - w.column) + (c.top - w.row));
}

// Pixel j's weights with their complements (LensGroup).
void SetWeights(LensGroup& group, int j, uint8_t wx, uint8_t wy) {
  uint8_t* w = group.w[j / 4];
  const int k = j % 4;
  w[2 * k] = static_cast<uint8_t>(255 - wx);
  w[2 * k + 1] = wx;
  w[8 + 2 * k] = static_cast<uint8_t>(255 - wy);
  w[9 + 2 * k] = wy;
}

// Both lanes of a group in windows of their own; false where a lane fits none.
bool OwnWindows(const LensCorner (&c)[8], int32_t cw, LensGroup& group) {
  for (int l = 0; l < 2; ++l) {
    LensWindow w;
    if (!FitWindow(c, 4 * l, 4 * l + 4, w)) return false;
    for (int k = 0; k < 4; ++k) group.place[4 * l + k] = PlaceIn(c[4 * l + k], w);
    group.at[l] = WindowAt(w, cw);
  }
  group.at[0] |= LensGroup::kOwn;
  return true;
}

// One bilinear group from its eight samples, in the fewest windows; false
// where a weight leaves 0..255 or a lane needs more than two windows.
bool PackBlendGroup(const LensPoint (&p)[8], int32_t cw, int32_t ch, LensGroup& group,
                    std::vector<LensSplit>& splits) {
  LensCorner c[8];
  for (int j = 0; j < 8; ++j) {
    if (!BlendCorner(p[j], cw, ch, c[j])) return false;
    SetWeights(group, j, c[j].wx, c[j].wy);
  }
  LensWindow all;
  if (FitWindow(c, 0, 8, all)) {
    for (int j = 0; j < 8; ++j) group.place[j] = PlaceIn(c[j], all);
    group.at[0] = group.at[1] = WindowAt(all, cw);
    return true;
  }
  if (OwnWindows(c, cw, group)) return true;
  // A lane across a row end: the pixels before it from one window, the rest
  // from a second one.
  LensSplit split;
  for (int l = 0; l < 2; ++l) {
    const int first = 4 * l;
    int m = 4;
    LensWindow a, b;
    while (m > 0 && !(FitWindow(c, first, first + m, a) && (m == 4 || FitWindow(c, first + m, first + 4, b)))) --m;
    if (m == 0) return false;
    if (m == 4) b = a;
    for (int k = 0; k < 4; ++k) {
      group.place[first + k] = k < m ? PlaceIn(c[first + k], a) : static_cast<uint8_t>(0x80 | PlaceIn(c[first + k], b));
    }
    split.first[l] = WindowAt(a, cw);
    split.second[l] = WindowAt(b, cw);
  }
  if (splits.size() >= LensGroup::kSplit) return false;
  group.at[0] = LensGroup::kOwn;
  group.at[1] = LensGroup::kSplit | static_cast<uint32_t>(splits.size());
  splits.push_back(split);
  return true;
}

// A group read from one window, moved to a window per lane: the same
// neighbourhoods, so each lane fits its own.
void ToOwnWindows(LensGroup& group, int32_t cw) {
  const uint32_t step = 3u * static_cast<uint32_t>(cw);
  const int32_t column = static_cast<int32_t>(group.at[0] % step);
  const int32_t row = 2 * static_cast<int32_t>(group.at[0] / step);
  LensCorner c[8];
  for (int j = 0; j < 8; ++j) {
    const uint8_t t = group.place[j];
    c[j] = {column + (t >> 2), row + (t & 3), 0, 0};
  }
  OwnWindows(c, cw, group);
}

// The kernel branches on the kind of each group, and a short run of
// one-window groups among the others costs a misprediction at either end
// more than its loads save: those move to a window per lane. Fed the groups
// as they are packed, while they are still in the cache.
class RunLengths {
 public:
  explicit RunLengths(int32_t cw) : cw_(cw) {}
  // Looks at the groups after the last one seen, up to end.
  void Scan(LensGroup* groups, size_t end) {
    for (; scanned_ < end; ++scanned_) {
      if (groups[scanned_].at[0] & LensGroup::kOwn) {
        Close(groups, scanned_);
        first_ = scanned_ + 1;
      }
    }
  }
  void Finish(LensGroup* groups) { Close(groups, scanned_); }

 private:
  void Close(LensGroup* groups, size_t end) {
    constexpr size_t kShortest = 8;
    if (end - first_ < kShortest) {
      for (size_t j = first_; j < end; ++j) ToOwnWindows(groups[j], cw_);
    }
  }

  int32_t cw_;
  size_t scanned_ = 0;
  size_t first_ = 0;  // of the current run of one-window groups
};

}  // namespace

bool FishEyeMap::Prepare(int32_t outputW, int32_t outputH, int32_t captureW, int32_t captureH,
                         bool resample, bool groups) {
  if (!Fits(outputW, outputH, captureW, captureH)) {
    blend_ = {};
    nearest_ = {};
    scratch_ = {};
    planes_ = {};
    groups_ = {};
    splits_ = {};
    nearGroups_ = {};
    nearSpills_ = {};
    unpackable_[0] = unpackable_[1] = false;
    w_ = h_ = cw_ = ch_ = 0;
    if (outputW <= 0 || outputH <= 0 || captureW < 2 || captureH < 2) return false;
    const uint64_t pixels = static_cast<uint64_t>(outputW) * static_cast<uint64_t>(outputH);
    const uint64_t words = static_cast<uint64_t>(captureW) * static_cast<uint64_t>(captureH);
    // Lens entries hold twice a word's index.
    if (words > std::numeric_limits<uint32_t>::max() / 2 || pixels > blend_.max_size()) return false;
    w_ = outputW;
    h_ = outputH;
    cw_ = captureW;
    ch_ = captureH;
  }
  const bool perPixel = resample ? !blend_.empty() : !nearest_.empty();
  const bool packed = resample ? !groups_.empty() : !nearGroups_.empty();
  bool& unpackable = unpackable_[resample ? 1 : 0];
  if (groups ? packed || (perPixel && unpackable) : perPixel) return true;
  try {
    if (groups && !unpackable) {
      if (Pack(resample)) {
        if (resample) {
          blend_ = {};
        } else {
          nearest_ = {};
        }
        return true;
      }
      unpackable = true;
    }
    if (!perPixel && !Build(resample)) return false;
    if (!groups) DropGroups(resample);
    return true;
  } catch (const std::bad_alloc&) {
    if (resample) {
      blend_ = {};
      planes_ = {};
    } else {
      nearest_ = {};
    }
    DropGroups(resample);
    return false;
  }
}

void FishEyeMap::DropGroups(bool resample) {
  if (resample) {
    groups_ = {};
    splits_ = {};
    planes_ = {};
  } else {
    nearGroups_ = {};
    nearSpills_ = {};
  }
}

void FishEyeMap::MakeRoom(bool resample) {
  // Only nearest sampling keeps a copy of the capture (toned, or viewed).
  if (!resample) scratch_.resize(static_cast<size_t>(cw_) * static_cast<size_t>(ch_));
}

bool FishEyeMap::PackWindows(uint32_t base, const uint32_t (&index)[8], LensNearGroup& group) const {
  const uint64_t words = static_cast<uint64_t>(cw_) * static_cast<uint64_t>(ch_);
  // The second stretch starts at the first word beyond the first one.
  uint32_t second = base;
  for (uint32_t i : index) {
    if (i - base >= 8 && (second == base || i < second)) second = i;
  }
  if (static_cast<uint64_t>(second) + 8 > words) return false;
  uint32_t places = 0;
  for (int k = 0; k < 8; ++k) {
    const uint32_t from = index[k] - base < 8 ? 0 : 1;
    const uint32_t place = index[k] - (from ? second : base);
    if (place >= 8) return false;
    places |= (place | from << 3) << (4 * k);
  }
  group.base = base | LensNearGroup::kWindow;
  group.places = places;
  group.d = second - base;
  return true;
}

bool FishEyeMap::Pack(bool resample) {
  const size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  const size_t count = (n + 7) / 8;
  const rows::RowKernels* k = rows::Active();
  if (resample) {
    // Window indices, and the split flag above them, take 32 bits.
    const uint64_t planeWords = 3 * static_cast<uint64_t>(cw_) * static_cast<uint64_t>(ch_ / 2) + 4;
    if (planeWords > LensGroup::kOwn) return false;
    planes_.resize(static_cast<size_t>(planeWords));
    groups_.resize(count);
    splits_.clear();
    if (!PackBlend()) {
      DropGroups(resample);
      return false;
    }
    ++builds_;
    return true;
  }
  MakeRoom(resample);
  nearGroups_.assign(count, LensNearGroup{});
  nearSpills_.clear();
  uint32_t index[8];
  // Eight pixels gathered, or the last ones with the last pixel repeated.
  const auto group = [&](size_t g) {
    const uint32_t base = *std::min_element(index, index + 8);
    if (*std::max_element(index, index + 8) - base > std::numeric_limits<uint16_t>::max()) return false;
    if (!PackWindows(base, index, nearGroups_[g])) {
      LensNearSpill spill;
      for (int j = 0; j < 8; ++j) spill.off[j] = static_cast<uint16_t>(index[j] - base);
      nearGroups_[g] = {base, 0, static_cast<uint32_t>(nearSpills_.size())};
      nearSpills_.push_back(spill);
    }
    return true;
  };
  const bool done = Sweep(w_, h_, k, [&](size_t i, const LensPoint& p) {
    const size_t j = i & 7;
    index[j] = NearestIndex(p, cw_, ch_);
    if (j == 7) return group(i / 8);
    if (i + 1 < n) return true;
    // Past the last pixel the group repeats it; those lanes are not stored.
    for (size_t r = j + 1; r < 8; ++r) index[r] = index[j];
    return group(i / 8);
  });
  if (!done) {
    DropGroups(resample);
    return false;
  }
  ++builds_;
  return true;
}

bool FishEyeMap::PackBlend() {
  const rows::RowKernels* k = rows::Active();
  const LensSweep sweep(w_, LensFor(w_, h_), k);
  const size_t w = static_cast<size_t>(w_);
  // A row's samples follow the few a group left over from the row before.
  PointBuffer points(w + 8);
  size_t pending = 0;
  LensGroup* out = groups_.data();
  RunLengths runs(cw_);
  const auto scalar = [&](size_t first) {
    LensPoint p[8];
    for (size_t j = 0; j < 8; ++j) p[j] = points.Point(first + j);
    return PackBlendGroup(p, cw_, ch_, *out++, splits_);
  };
  for (int32_t y = 0; y < h_; ++y) {
    sweep.Row(y, points.At(pending));
    const size_t total = pending + w, full = total / 8;
    for (size_t g = 0; g < full;) {
      if (k && k->lensPack) {
        const rows::LensPoints from = points.At(8 * g);
        const int64_t done = k->lensPack(&from, static_cast<int64_t>(full - g), cw_, ch_, out);
        out += done;
        g += static_cast<size_t>(done);
        if (g == full) break;
      }
      // Clamped at the capture's edge, or across a row end.
      if (!scalar(8 * g)) return false;
      ++g;
    }
    pending = total - 8 * full;
    for (size_t j = 0; j < pending; ++j) points.Move(8 * full + j, j);
    runs.Scan(groups_.data(), static_cast<size_t>(out - groups_.data()));
  }
  if (pending > 0) {
    // Past the last pixel the group repeats it; those lanes are not stored.
    for (size_t j = pending; j < 8; ++j) points.Move(pending - 1, j);
    if (!scalar(0)) return false;
  }
  runs.Scan(groups_.data(), groups_.size());
  runs.Finish(groups_.data());
  return true;
}

bool FishEyeMap::Build(bool resample) {
  MakeRoom(resample);
  const size_t pixels = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  if (!resample) {
    nearest_.resize(pixels);
    Sweep(w_, h_, rows::Active(), [&](size_t i, const LensPoint& p) {
      nearest_[i] = NearestIndex(p, cw_, ch_);
      return true;
    });
  } else {
    blend_.resize(pixels);
    if (!Sweep(w_, h_, rows::Active(), [&](size_t i, const LensPoint& p) { return BlendEntry(p, cw_, ch_, blend_[i]); })) {
      blend_ = {};
      return false;
    }
  }
  ++builds_;
  return true;
}

void FishEye(const TDIB& capture, TDIB& output, int32_t zoom, bool resample, int32_t jas,
             int32_t kontrast, FishEyeMap* map, TView view) {
  if (zoom != 4) return;
  const rows::RowKernels* k = rows::Active();
  const int32_t w = output.Width(), h = output.Height();
  const int32_t cw = capture.Width(), ch = capture.Height();
  const bool grouped =
      k && (resample ? k->lensBlendGroups != nullptr && k->lensPlanes != nullptr : k->gatherGroups != nullptr);
  if (!k || !map || !map->Prepare(w, h, cw, ch, resample, grouped)) {
    FishEyeScalar(capture, output, zoom, resample, jas, kontrast, view);
    return;
  }
  // Output rows are contiguous too, so the groups run through the whole frame.
  uint32_t* const out = output.Row(0);
  const int64_t pixels = static_cast<int64_t>(w) * h;
  // A frame this large leaves the caches anyway; writing it past them saves
  // reading every line in before it is overwritten.
  constexpr int64_t kStreamPixels = int64_t{1} << 20;
  const bool stream = pixels >= kStreamPixels && (reinterpret_cast<uintptr_t>(out) & 31) == 0;
  const TToneParams p = PrepareTone(jas, kontrast);
  // The colour view is one more step over the words the lens has toned.
  const bool viewed = view != TView::Normal;
  const rows::ViewArgs va = viewed ? ViewArgsFor(PrepareView(view)) : rows::ViewArgs{};
  ToneTable tone;
  if (p.Active && (resample ? !k->fusedTone : !k->toneRow)) BuildToneTable(p, tone);
  // Capture rows are contiguous, so a map index addresses the whole block.
  const uint32_t* words = capture.Row(0);
  if (resample) {
    const rows::ToneArgs args = ToneArgsFor(p);
    const rows::ToneArgs* fused = p.Active && k->fusedTone ? &args : nullptr;
    if (grouped && map->Groups()) {
      uint32_t* planes = map->Planes();
      k->lensPlanes(words, cw, ch, planes);
      if (viewed) {
        // In stretches of whole groups, each viewed while it is still in the cache.
        constexpr int64_t kStretch = 8192;
        for (int64_t i = 0; i < pixels; i += kStretch) {
          const int64_t n = std::min(kStretch, pixels - i);
          k->lensBlendGroups(planes, cw, map->Groups() + i / 8, map->Splits(), out + i, n, fused, false);
          k->viewRow(out + i, static_cast<int32_t>(n), &va);
        }
        return;
      }
      k->lensBlendGroups(planes, cw, map->Groups(), map->Splits(), out, pixels, fused, stream);
      return;
    }
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* dst = output.Row(y);
      k->lensBlend(words, cw, map->Row(y), dst, w, fused);
      if (p.Active && !k->fusedTone) ToneRow(tone, dst, w);
      if (viewed) k->viewRow(dst, w, &va);
    }
    return;
  }
  if (p.Active || viewed) {
    // Toning the capture first tones each source pixel once, not once per output pixel.
    uint32_t* toned = map->Scratch();
    const size_t count = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    if (!p.Active) {
      std::copy(words, words + count, toned);
    } else if (k->toneRow) {
      const rows::ToneArgs args = ToneArgsFor(p);
      // Rows are contiguous: the whole capture is one long row.
      for (size_t i = 0; i < count; i += 1u << 30) {
        const size_t n = std::min<size_t>(count - i, 1u << 30);
        k->toneRow(words + i, toned + i, static_cast<int32_t>(n), &args);
      }
    } else {
      for (size_t i = 0; i < count; ++i) toned[i] = tone(words[i]);
    }
    if (viewed) {
      for (size_t i = 0; i < count; i += 1u << 30) {
        k->viewRow(toned + i, static_cast<int32_t>(std::min<size_t>(count - i, 1u << 30)), &va);
      }
    }
    words = toned;
  }
  if (grouped && map->NearGroups()) {
    k->gatherGroups(words, map->NearGroups(), map->NearSpills(), out, pixels, stream);
    return;
  }
  for (int32_t y = 0; y < h; ++y) k->gather(words, map->NearestRow(y), output.Row(y), w);
}

}  // namespace vizo
