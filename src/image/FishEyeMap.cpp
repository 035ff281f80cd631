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

// The bilinear entry of a sample; false where a weight leaves 0..255, which
// only float positions far beyond any screen (past 2^22) could do: such a
// lens is left to the reference.
inline bool BlendEntry(const LensPoint& p, int32_t cw, int32_t ch, LensEntry& e) {
  if (static_cast<uint32_t>(p.wx) > 255 || static_cast<uint32_t>(p.wy) > 255) return false;
  e.wx = static_cast<uint8_t>(p.wx);
  e.wy = static_cast<uint8_t>(p.wy);
  if (static_cast<uint32_t>(p.sx) < static_cast<uint32_t>(cw - 1) &&
      static_cast<uint32_t>(p.sy) < static_cast<uint32_t>(ch - 1)) {  // the whole neighbourhood inside
    e.wxc = static_cast<uint8_t>(255 - e.wx);
    e.wyc = static_cast<uint8_t>(255 - e.wy);
    e.index2 = 2 * (static_cast<uint32_t>(p.sy) * static_cast<uint32_t>(cw) + static_cast<uint32_t>(p.sx));
    return true;
  }
  const int32_t x0 = std::clamp(p.sx, 0, cw - 1), y0 = std::clamp(p.sy, 0, ch - 1);
  int32_t left = x0, top = y0;
  if (std::clamp(p.sx + 1, 0, cw - 1) == x0) {  // right neighbour clamped onto the sample
    left = x0 - 1;
    e.wx = 255;
    if (left < 0) {  // sx + 1 < 0: the sample is column 0 and so is its neighbour
      left = 0;
      e.wx = 0;
    }
  }
  if (std::clamp(p.sy + 1, 0, ch - 1) == y0) {
    top = y0 - 1;
    e.wy = 255;
    if (top < 0) {
      top = 0;
      e.wy = 0;
    }
  }
  e.wxc = static_cast<uint8_t>(255 - e.wx);
  e.wyc = static_cast<uint8_t>(255 - e.wy);
  e.index2 = 2 * (static_cast<uint32_t>(top) * static_cast<uint32_t>(cw) + static_cast<uint32_t>(left));
  return true;
}

// One bilinear group from its eight samples; false where a weight leaves
// 0..255 or the pixels span more words than the offsets reach.
bool PackBlendGroup(const LensPoint (&p)[8], int32_t cw_, int32_t ch_, LensGroup& group) {
  uint32_t index[8];
  for (int j = 0; j < 8; ++j) {
    LensEntry e;
    if (!BlendEntry(p[j], cw_, ch_, e)) return false;
    index[j] = e.index2 / 2;
    group.w[2 * j] = e.wx;
    group.w[2 * j + 1] = e.wy;
  }
  const uint32_t base = *std::min_element(index, index + 8);
  // The offsets are kept doubled (see LensGroup).
  if (*std::max_element(index, index + 8) - base > std::numeric_limits<uint16_t>::max() / 2) return false;
  // base < 2^31: the map refuses captures of 2^31 words or more.
  group.base2 = 2 * base;
  for (int j = 0; j < 8; ++j) group.off2[j] = static_cast<uint16_t>(2 * (index[j] - base));
  return true;
}

}  // namespace

bool FishEyeMap::Prepare(int32_t outputW, int32_t outputH, int32_t captureW, int32_t captureH,
                         bool resample, bool groups) {
  if (!Fits(outputW, outputH, captureW, captureH)) {
    blend_ = {};
    nearest_ = {};
    scratch_ = {};
    quads_ = {};
    groups_ = {};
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
      quads_ = {};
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
  } else {
    nearGroups_ = {};
    nearSpills_ = {};
  }
}

void FishEyeMap::MakeRoom(bool resample) {
  const size_t words = static_cast<size_t>(cw_) * static_cast<size_t>(ch_);
  if (resample) {
    quads_.resize(words);
  } else {
    scratch_.resize(words);
  }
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
  MakeRoom(resample);
  const size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  const size_t count = (n + 7) / 8;
  const rows::RowKernels* k = rows::Active();
  if (resample) {
    groups_.resize(count);
    if (!PackBlend()) {
      DropGroups(resample);
      return false;
    }
    ++builds_;
    return true;
  }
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
  const auto scalar = [&](size_t first) {
    LensPoint p[8];
    for (size_t j = 0; j < 8; ++j) p[j] = points.Point(first + j);
    return PackBlendGroup(p, cw_, ch_, *out++);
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
      // Clamped at the capture's edge, or too wide for the offsets.
      if (!scalar(8 * g)) return false;
      ++g;
    }
    pending = total - 8 * full;
    for (size_t j = 0; j < pending; ++j) points.Move(8 * full + j, j);
  }
  if (pending > 0) {
    // Past the last pixel the group repeats it; those lanes are not stored.
    for (size_t j = pending; j < 8; ++j) points.Move(pending - 1, j);
    if (!scalar(0)) return false;
  }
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
      quads_ = {};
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
      k && (resample ? k->lensBlendGroups != nullptr && k->lensQuads != nullptr : k->gatherGroups != nullptr);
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
      LensQuad* quads = map->Quads();
      k->lensQuads(words, cw, ch, quads);
      if (viewed) {
        // In stretches of whole groups, each viewed while it is still in the cache.
        constexpr int64_t kStretch = 8192;
        for (int64_t i = 0; i < pixels; i += kStretch) {
          const int64_t n = std::min(kStretch, pixels - i);
          k->lensBlendGroups(quads, map->Groups() + i / 8, out + i, n, fused, false);
          k->viewRow(out + i, static_cast<int32_t>(n), &va);
        }
        return;
      }
      k->lensBlendGroups(quads, map->Groups(), out, pixels, fused, stream);
      return;
    }
    if (k->lensQuads) {
      // The neighbourhoods are laid out once; every lens pixel then reads one of them.
      LensQuad* quads = map->Quads();
      k->lensQuads(words, cw, ch, quads);
      for (int32_t y = 0; y < h; ++y) {
        k->lensBlendQuads(quads, map->Row(y), output.Row(y), w, fused);
        if (viewed) k->viewRow(output.Row(y), w, &va);
      }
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
