// The fast kernels against the scalar references, bit for bit, over random
// buffers of awkward sizes. Set VIZO_TEST_SEED to replay a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/Bilinear.h"
#include "image/FishEye.h"
#include "image/Kernel.h"
#include "image/RowKernels.h"
#include "image/Tone.h"
#include "image/ToneTable.h"
#include "image/View.h"
#include "image/Zoom.h"
#include "pixels.h"

namespace vizo {
namespace {

using testing::Buffers;
using testing::FillRandom;

#ifdef NDEBUG
constexpr int kCases = 1200;
#else
constexpr int kCases = 240;  // still every width, height and tone value
#endif

const std::vector<int32_t>& ToneValues() {
  static const std::vector<int32_t> values = [] {
    std::vector<int32_t> v;
    for (int32_t t = -20; t <= 20; ++t) v.push_back(t);
    for (int32_t t : {INT_MIN, INT_MAX, 21, -21, 1000, -1000}) v.push_back(t);
    return v;
  }();
  return values;
}

uint32_t BaseSeed() {
  if (const char* s = std::getenv("VIZO_TEST_SEED")) return static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
  return 0x5EEDu;
}

// Restores automatic choice whatever the test does.
struct KernelGuard {
  ~KernelGuard() { ForceKernel(Kernel::Auto); }
};

std::vector<Kernel> FastKernels() {
  std::vector<Kernel> ks;
  for (Kernel k : {Kernel::Portable, Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
    if (KernelAvailable(k)) ks.push_back(k);
  }
  return ks;
}

// The first differing pixel of two outputs, or an empty string.
std::string FirstDifference(const TDIB& want, const TDIB& got) {
  if (want.Width() != got.Width() || want.Height() != got.Height()) return "sizes differ";
  for (int32_t y = 0; y < want.Height(); ++y) {
    for (int32_t x = 0; x < want.Width(); ++x) {
      if (want.Row(y)[x] != got.Row(y)[x]) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d): want %08X, got %08X", x, y,
                      want.Row(y)[x], got.Row(y)[x]);
        return text;
      }
    }
  }
  return {};
}

void CopyPixels(const TDIB& from, TDIB& to) {
  to.SetDimensions(from.Width(), from.Height());
  if (!from.Empty()) std::memcpy(to.PixelBlock(), from.PixelBlock(), static_cast<size_t>(from.BlockSize()));
}

struct Case {
  int32_t w, h, jas, kontrast;
  uint32_t seed;
};

// Every width 1..67 and every height 1..40 recur (13 is prime to 40), and
// the tone pair walks the whole value list in both places.
Case MakeCase(int i, uint32_t base) {
  const std::vector<int32_t>& tv = ToneValues();
  const int n = static_cast<int>(tv.size());
  Case c;
  c.w = 1 + i % 67;
  c.h = 1 + (i * 13) % 40;
  if (i % 6 == 0) {
    c.jas = c.kontrast = 0;  // no tone: words are copied whole
  } else {
    c.jas = tv[i % n];
    c.kontrast = tv[(i * 11 + 3) % n];
  }
  c.seed = base + static_cast<uint32_t>(i) * 2654435761u;
  return c;
}

using Pass = void (*)(const TDIB&, TDIB&, int32_t, int32_t, int32_t, TView);

// Runs the reference and the fast pass on the same capture and the same
// starting output, so the columns and rows a pass leaves alone count too.
void ExpectSame(Kernel k, const Case& c, int32_t zoom, const char* name, Pass reference, Pass fast,
                TView view = TView::Normal) {
  Buffers b(c.w, c.h, zoom);
  FillRandom(b.capture, c.seed);
  FillRandom(b.output, c.seed ^ 0xA5A5A5A5u);
  TDIB want;
  CopyPixels(b.output, want);
  reference(b.capture, want, zoom, c.jas, c.kontrast, view);
  ASSERT_TRUE(ForceKernel(k));
  fast(b.capture, b.output, zoom, c.jas, c.kontrast, view);
  const std::string diff = FirstDifference(want, b.output);
  EXPECT_TRUE(diff.empty()) << name << " kernel " << KernelName(k) << " client " << c.w << "x" << c.h
                            << " z" << zoom << " tone " << c.jas << "," << c.kontrast << " view "
                            << ViewName(view) << " seed " << c.seed << ": " << diff;
}

// Output rows first..last, columns left..right, drawn at random for a rect
// pass: rectangles that start and end inside blocks, are one pixel wide, or
// some blocks, now and then wider than the whole row, past what the pass
// writes, or empty.
struct OutputRect {
  int32_t first, last, left, right;
};

OutputRect RandomRect(std::mt19937& rng, int32_t w, int32_t h, int32_t zoom, int i) {
  OutputRect r{};
  r.first = static_cast<int32_t>(rng() % static_cast<uint32_t>(h + 2)) - 1;
  r.last = r.first + static_cast<int32_t>(rng() % static_cast<uint32_t>(3 * zoom + 2)) - 1;
  r.left = static_cast<int32_t>(rng() % static_cast<uint32_t>(w + 2)) - 1;
  r.right = r.left + static_cast<int32_t>(rng() % static_cast<uint32_t>(i % 3 == 0 ? w + 2 : 3 * zoom)) - 1;
  if (i % 7 == 0) r.right = r.left;
  return r;
}

// What a rect pass must leave: full's pixels in the rect's rows from column
// from to its right edge, output's everywhere else.
void ExpectedAfterRect(const TDIB& output, const TDIB& full, const OutputRect& r, int32_t from, TDIB& want) {
  CopyPixels(output, want);
  const int32_t w = want.Width(), h = want.Height();
  for (int32_t y = std::max(r.first, 0); y <= std::min(r.last, h - 1); ++y) {
    for (int32_t x = from; x <= std::min(r.right, w - 1); ++x) want.Row(y)[x] = full.Row(y)[x];
  }
}

void ExpectSameLens(Kernel k, const Case& c, bool resample, TView view = TView::Normal) {
  Buffers b(c.w, c.h, 4);
  FillRandom(b.capture, c.seed);
  FillRandom(b.output, c.seed ^ 0x5A5A5A5Au);
  TDIB want;
  CopyPixels(b.output, want);
  FishEyeScalar(b.capture, want, 4, resample, c.jas, c.kontrast, view);
  ASSERT_TRUE(ForceKernel(k));
  FishEyeMap map;
  FishEye(b.capture, b.output, 4, resample, c.jas, c.kontrast, &map, view);
  EXPECT_EQ(map.Builds(), 1);
  const std::string diff = FirstDifference(want, b.output);
  EXPECT_TRUE(diff.empty()) << (resample ? "FishEye" : "FishEyeNearest") << " kernel " << KernelName(k)
                            << " client " << c.w << "x" << c.h << " tone " << c.jas << ","
                            << c.kontrast << " view " << ViewName(view) << " seed " << c.seed << ": " << diff;
}

TEST(FastKernels, ScalarAndAutoAreAlwaysThere) {
  KernelGuard guard;
  EXPECT_TRUE(ForceKernel(Kernel::Scalar));
  EXPECT_EQ(ActiveKernel(), Kernel::Scalar);
  EXPECT_TRUE(ForceKernel(Kernel::Auto));
  EXPECT_NE(ActiveKernel(), Kernel::Auto);
  for (Kernel k : {Kernel::Portable, Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
    ASSERT_TRUE(ForceKernel(Kernel::Scalar));
    EXPECT_EQ(ForceKernel(k), KernelAvailable(k)) << KernelName(k);
    EXPECT_EQ(ActiveKernel(), KernelAvailable(k) ? k : Kernel::Scalar) << KernelName(k);
  }
}

TEST(FastKernels, ZoomPassesMatchTheReference) {
  KernelGuard guard;
  const uint32_t base = BaseSeed();
  for (Kernel k : FastKernels()) {
    for (int i = 0; i < kCases; ++i) {
      const Case c = MakeCase(i, base);
      for (int32_t zoom : {4, 16}) {
        ExpectSame(k, c, zoom, "ZoomNearest", ZoomNearestScalar, ZoomNearest);
        ExpectSame(k, c, zoom, "ZoomResampled", ZoomResampledScalar, ZoomResampled);
      }
      if (::testing::Test::HasFailure()) return;  // one report is enough to replay
    }
  }
}

// A band of output rows: the full reference's pixels in the band, every other
// row as it was, for bands that start and end inside a block, span one row,
// lie past the rows the pass writes or are empty.
TEST(FastKernels, ZoomResampledRectOfWholeRowsWritesItsBandAlone) {
  KernelGuard guard;
  const uint32_t base = BaseSeed() ^ 0xBA4Du;
  std::vector<Kernel> kernels = FastKernels();
  kernels.push_back(Kernel::Scalar);
  for (Kernel k : kernels) {
    for (int i = 0; i < kCases / 4; ++i) {
      const Case c = MakeCase(i, base);
      const TView view = i % 5 == 0 ? static_cast<TView>(1 + i % (kViewCount - 1)) : TView::Normal;
      for (int32_t zoom : {4, 16}) {
        Buffers b(c.w, c.h, zoom);
        FillRandom(b.capture, c.seed);
        FillRandom(b.output, c.seed ^ 0x0F0F0F0Fu);
        const int32_t h = b.output.Height();
        std::mt19937 rng(c.seed);
        int32_t first = static_cast<int32_t>(rng() % static_cast<uint32_t>(h + 2)) - 1;
        int32_t last = first + static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * zoom + 2)) - 1;
        if (i % 7 == 0) last = first;
        TDIB full, want;
        CopyPixels(b.output, full);
        CopyPixels(b.output, want);
        ZoomResampledScalar(b.capture, full, zoom, c.jas, c.kontrast, view);
        for (int32_t y = std::max(first, 0); y <= std::min(last, h - 1); ++y) {
          std::memcpy(want.Row(y), full.Row(y), 4 * static_cast<size_t>(want.Width()));
        }
        ASSERT_TRUE(ForceKernel(k));
        ZoomResampledRect(b.capture, b.output, zoom, c.jas, c.kontrast, view, first, last, 0, INT32_MAX);
        ForceKernel(Kernel::Auto);
        const std::string diff = FirstDifference(want, b.output);
        EXPECT_TRUE(diff.empty()) << "kernel " << KernelName(k) << " client " << c.w << "x" << c.h << " z"
                                  << zoom << " rows " << first << ".." << last << " tone " << c.jas << ","
                                  << c.kontrast << " view " << ViewName(view) << ": " << diff;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A rectangle of the output: the full reference's pixels from the start of
// its first block column to its right edge, in its rows, every other pixel as
// it was; for rectangles that start and end inside blocks, are one pixel or one
// block wide, reach past what the pass writes or are empty.
TEST(FastKernels, ZoomResampledRectWritesItsRectAlone) {
  KernelGuard guard;
  const uint32_t base = BaseSeed() ^ 0x5EC7u;
  std::vector<Kernel> kernels = FastKernels();
  kernels.push_back(Kernel::Scalar);
  for (Kernel k : kernels) {
    for (int i = 0; i < kCases / 4; ++i) {
      Case c = MakeCase(i, base);
      if (i % 20 == 1) c.w = 2030 + i % 60;  // rows of two tiles
      const TView view = i % 5 == 0 ? static_cast<TView>(1 + i % (kViewCount - 1)) : TView::Normal;
      for (int32_t zoom : {4, 16}) {
        Buffers b(c.w, c.h, zoom);
        FillRandom(b.capture, c.seed);
        FillRandom(b.output, c.seed ^ 0x0F0F0F0Fu);
        std::mt19937 rng(c.seed ^ 0x77u);
        const auto [first, last, left, right] = RandomRect(rng, b.output.Width(), b.output.Height(), zoom, i);
        TDIB full, want;
        CopyPixels(b.output, full);
        ZoomResampledScalar(b.capture, full, zoom, c.jas, c.kontrast, view);
        ExpectedAfterRect(b.output, full, {first, last, left, right}, std::max(left, 0) / zoom * zoom, want);
        ASSERT_TRUE(ForceKernel(k));
        ZoomResampledRect(b.capture, b.output, zoom, c.jas, c.kontrast, view, first, last, left, right);
        ForceKernel(Kernel::Auto);
        const std::string diff = FirstDifference(want, b.output);
        EXPECT_TRUE(diff.empty()) << "kernel " << KernelName(k) << " client " << c.w << "x" << c.h << " z" << zoom
                                  << " rows " << first << ".." << last << " columns " << left << ".." << right
                                  << " tone " << c.jas << "," << c.kontrast << " view " << ViewName(view) << ": "
                                  << diff;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A rectangle of repeated pixels, with the grid or without: the reference's
// pixels in it, every other pixel as it was, for the same kinds of rectangles.
TEST(FastKernels, ZoomNearestRectWritesItsRectAlone) {
  const uint32_t base = BaseSeed() ^ 0x4EA7u;
  for (int i = 0; i < kCases / 2; ++i) {
    Case c = MakeCase(i, base);
    if (i % 10 == 1) c.w = 500 + (i * 37) % 700;  // rows of several stretches
    const TView view = i % 5 == 0 ? static_cast<TView>(1 + i % (kViewCount - 1)) : TView::Normal;
    for (int32_t zoom : {4, 16}) {
      for (const bool grid : {false, true}) {
        Buffers b(c.w, c.h, zoom);
        FillRandom(b.capture, c.seed);
        FillRandom(b.output, c.seed ^ 0x0F0F0F0Fu);
        std::mt19937 rng(c.seed ^ (grid ? 0x99u : 0x55u));
        // Now and then wider than the stretch the pass expands at a time.
        const auto [first, last, left, right] = RandomRect(rng, b.output.Width(), b.output.Height(), zoom, i);
        TDIB full, want;
        CopyPixels(b.output, full);
        (grid ? ZoomNearestGridScalar : ZoomNearestScalar)(b.capture, full, zoom, c.jas, c.kontrast, view);
        ExpectedAfterRect(b.output, full, {first, last, left, right}, std::max(left, 0), want);
        ZoomNearestRect(b.capture, b.output, zoom, c.jas, c.kontrast, view, grid, first, last, left, right);
        const std::string diff = FirstDifference(want, b.output);
        EXPECT_TRUE(diff.empty()) << "client " << c.w << "x" << c.h << " z" << zoom << (grid ? " grid" : "")
                                  << " rows " << first << ".." << last << " columns " << left << ".." << right
                                  << " tone " << c.jas << "," << c.kontrast << " view " << ViewName(view) << ": "
                                  << diff;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Every colour view through every kernel set, both zooms and samplings, with
// the tone pairs of the cases above: each view takes every sixth case in turn.
TEST(FastKernels, ColourViewsMatchTheReference) {
  KernelGuard guard;
  const uint32_t base = BaseSeed() ^ 0xC01Eu;
  for (Kernel k : FastKernels()) {
    for (int i = 0; i < kCases; ++i) {
      const Case c = MakeCase(i, base);
      const TView view = static_cast<TView>(1 + i % (kViewCount - 1));
      for (int32_t zoom : {4, 16}) {
        ExpectSame(k, c, zoom, "ZoomNearest", ZoomNearestScalar, ZoomNearest, view);
        ExpectSame(k, c, zoom, "ZoomResampled", ZoomResampledScalar, ZoomResampled, view);
        ExpectSame(k, c, zoom, "ZoomNearestGrid", ZoomNearestGridScalar, ZoomNearestGrid, view);
      }
      ExpectSameLens(k, c, false, view);
      ExpectSameLens(k, c, true, view);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The view kernels against ApplyView: every byte in every channel, then
// random words, for each view.
TEST(FastKernels, ViewRowsMatchApplyView) {
  KernelGuard guard;
  std::vector<uint32_t> words(256 * 3 + 4099);
  std::mt19937 rng(BaseSeed() ^ 0x7E57u);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t v = static_cast<uint32_t>(i) & 0xFF;
    words[i] = i < 256 ? 0xA5000000u | v : i < 512 ? v << 8 | 0x7F : i < 768 ? v << 16 | 0x3311
                                                                     : static_cast<uint32_t>(rng());
  }
  for (Kernel k : FastKernels()) {
    ASSERT_TRUE(ForceKernel(k));
    const rows::RowKernels* table = rows::Active();
    ASSERT_NE(table, nullptr);
    for (int v = 1; v < kViewCount; ++v) {
      const TViewParams p = PrepareView(static_cast<TView>(v));
      const rows::ViewArgs args = ViewArgsFor(p);
      std::vector<uint32_t> viewed = words;
      table->viewRow(viewed.data(), static_cast<int32_t>(viewed.size()), &args);
      for (size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(viewed[i], ApplyView(p, words[i]))
            << KernelName(k) << " view " << ViewName(p.view) << " word " << std::hex << words[i];
      }
    }
  }
}

// Every colour, with a varying fourth byte, through every kernel set's view of
// each simulation: the tables the kernels look up are exact for all inputs.
// Unoptimised builds (the sanitisers') take every 61st stretch of colours.
TEST(FastKernels, ViewRowsMatchApplyViewForEveryColour) {
  KernelGuard guard;
  constexpr uint32_t kStep = 1u << 14;
#ifdef NDEBUG
  constexpr uint32_t kStride = kStep;
#else
  constexpr uint32_t kStride = 61 * kStep;
#endif
  std::vector<uint32_t> words(kStep), want(kStep);
  for (int v = static_cast<int>(TView::Protanopia); v < kViewCount; ++v) {
    const TViewParams p = PrepareView(static_cast<TView>(v));
    const rows::ViewArgs args = ViewArgsFor(p);
    // Each of them has a table form; none falls back to the matrix word by word.
    EXPECT_NE(args.kind, rows::ViewArgs::kSimulate) << ViewName(p.view);
    for (uint32_t c0 = 0; c0 < (1u << 24); c0 += kStride) {
      for (uint32_t i = 0; i < kStep; ++i) want[i] = ApplyView(p, c0 + i);
      for (Kernel k : FastKernels()) {
        ASSERT_TRUE(ForceKernel(k));
        for (uint32_t i = 0; i < kStep; ++i) words[i] = (c0 + i) | ((c0 + i) * 0x9Du) << 24;
        rows::Active()->viewRow(words.data(), static_cast<int32_t>(kStep), &args);
        for (uint32_t i = 0; i < kStep; ++i) {
          ASSERT_EQ(words[i], want[i]) << KernelName(k) << " view " << ViewName(p.view) << " colour " << std::hex
                                       << c0 + i;
        }
      }
    }
  }
}

// Rows made of runs of equal words, as screens are: runs of every length
// across the stretches of eight, some repeating the run before.
TEST(FastKernels, ViewRowsOfRunsMatchApplyView) {
  KernelGuard guard;
  const uint32_t seed = BaseSeed() ^ 0x2B2Bu;
  std::mt19937 rng(seed);
  std::vector<uint32_t> words;
  uint32_t word = 0;
  while (words.size() < 6000) {
    if (rng() % 4 != 0) word = static_cast<uint32_t>(rng());
    const uint32_t length = 1 + rng() % (rng() % 2 ? 9 : 40);
    words.insert(words.end(), length, word);
  }
  for (Kernel k : FastKernels()) {
    ASSERT_TRUE(ForceKernel(k));
    for (int v = 1; v < kViewCount; ++v) {
      const TViewParams p = PrepareView(static_cast<TView>(v));
      const rows::ViewArgs args = ViewArgsFor(p);
      for (size_t start : {size_t{0}, size_t{3}}) {
        std::vector<uint32_t> viewed(words.begin() + static_cast<ptrdiff_t>(start), words.end());
        rows::Active()->viewRow(viewed.data(), static_cast<int32_t>(viewed.size()), &args);
        for (size_t i = 0; i < viewed.size(); ++i) {
          ASSERT_EQ(viewed[i], ApplyView(p, words[start + i]))
              << KernelName(k) << " view " << ViewName(p.view) << " at " << i << " seed " << seed;
        }
      }
    }
  }
}

TEST(FastKernels, FishEyeMatchesTheReference) {
  KernelGuard guard;
  const uint32_t base = BaseSeed() ^ 0x1E45u;
  for (Kernel k : FastKernels()) {
    for (int i = 0; i < kCases; ++i) {
      const Case c = MakeCase(i, base);
      ExpectSameLens(k, c, false);
      ExpectSameLens(k, c, true);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Wider than one tile of the separable blend, and longer rows of vectors.
TEST(FastKernels, WideClientsMatchTheReference) {
  KernelGuard guard;
  const uint32_t base = BaseSeed() ^ 0x3D3Du;
  const Case cases[] = {{2048 - 8, 5, 0, 0, base}, {2048 - 7, 3, -3, 4, base + 1},
                        {4200, 7, 0, 0, base + 2}, {4133, 4, 1, -2, base + 3}};
  for (Kernel k : FastKernels()) {
    for (const Case& c : cases) {
      for (int32_t zoom : {4, 16}) {
        ExpectSame(k, c, zoom, "ZoomNearest", ZoomNearestScalar, ZoomNearest);
        ExpectSame(k, c, zoom, "ZoomResampled", ZoomResampledScalar, ZoomResampled);
      }
      ExpectSameLens(k, c, true);
    }
  }
}

// Channels only at the ends of their range, where the 8-bit and 16-bit sums
// of the vector blends come closest to their limits: an operand or bias slip
// there saturates or wraps.
TEST(FastKernels, ExtremeChannelsMatchTheReference) {
  KernelGuard guard;
  const uint32_t base = BaseSeed() ^ 0xE7E7u;
  const struct {
    int32_t jas, kontrast;
  } tones[] = {{0, 0},        {-1, 3},     {20, -20},  {-20, 20}, {INT_MIN, INT_MAX},
               {INT_MAX, INT_MIN},
               // Brightness offsets either side of where v + Offset - 128 stops fitting
               // 16 bits for bright v: the lens switches to 32-bit products there.
               {-2560, 0}, {-2561, 0}, {-2560, -3},
               // Brightness alone, up and down to saturation and past it.
               {20, 0}, {-20, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
  for (Kernel k : FastKernels()) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      for (const auto& t : tones) {
        for (int32_t zoom : {4, 16}) {
          const Case c{45, 9, t.jas, t.kontrast, base + static_cast<uint32_t>(pattern)};
          Buffers b(c.w, c.h, zoom);
          std::mt19937 rng(c.seed);
          // All dark, all bright, and each byte at random one end or the other.
          for (int32_t y = 0; y < b.capture.Height(); ++y) {
            for (int32_t x = 0; x < b.capture.Width(); ++x) {
              uint32_t word = pattern == 0 ? 0u : 0xFFFFFFFFu;
              if (pattern == 2) {
                const uint32_t bits = static_cast<uint32_t>(rng());
                word = 0;
                for (int byte = 0; byte < 4; ++byte) word |= ((bits >> byte) & 1u) ? 0xFFu << (8 * byte) : 0u;
              }
              b.capture.Row(y)[x] = word;
            }
          }
          const std::string what = "pattern " + std::to_string(pattern) + " tone " +
                                   std::to_string(t.jas) + "," + std::to_string(t.kontrast) + " z" +
                                   std::to_string(zoom) + " kernel " + KernelName(k);
          for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && zoom != 4) continue;
            TDIB want, got;
            CopyPixels(b.output, want);
            CopyPixels(b.output, got);
            ASSERT_TRUE(ForceKernel(Kernel::Scalar));
            FishEyeMap map;
            if (pass == 0) {
              ZoomResampledScalar(b.capture, want, zoom, c.jas, c.kontrast);
            } else {
              FishEyeScalar(b.capture, want, zoom, true, c.jas, c.kontrast);
            }
            ASSERT_TRUE(ForceKernel(k));
            if (pass == 0) {
              ZoomResampled(b.capture, got, zoom, c.jas, c.kontrast);
            } else {
              FishEye(b.capture, got, zoom, true, c.jas, c.kontrast, &map);
            }
            EXPECT_EQ(FirstDifference(want, got), "") << (pass ? "FishEye " : "ZoomResampled ") << what;
          }
        }
      }
    }
  }
}

TEST(FastKernels, EmptyOutputIsLeftAlone) {
  KernelGuard guard;
  for (Kernel k : FastKernels()) {
    ASSERT_TRUE(ForceKernel(k));
    TDIB capture, output;
    ZoomNearest(capture, output, 4, 1, 1);
    ZoomResampled(capture, output, 16, 1, 1);
    FishEyeMap map;
    FishEye(capture, output, 4, true, 1, 1, &map);
    EXPECT_TRUE(output.Empty());
    EXPECT_EQ(map.Builds(), 0);
  }
}

// The row steps of each kernel set on their own, with row weights of any
// value and in any order: the passes only ever start a block with wy = 0,
// which the vector kernels take a shorter way, so the general row must hold
// for a first row too. Each set reads back its own horizontal rows, and views
// them where it is given a view.
TEST(FastKernels, RowStepsMatchBlendBilinearForAnyRowWeights) {
  KernelGuard guard;
  constexpr int32_t kMaxBlocks = 40;
  constexpr int32_t kMaxPixels = kMaxBlocks * 16;
  const uint16_t four[4] = {0, 64, 128, 191};
  const uint16_t sixteen[16] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239};
  const struct {
    int32_t jas, kontrast;
  } tones[] = {{0, 0}, {-1, 3}, {20, -20}, {INT_MIN, INT_MAX}};
  alignas(64) static uint16_t rowTop[(kMaxPixels + 16) * 4], rowBottom[(kMaxPixels + 16) * 4];
  std::mt19937 rng(BaseSeed() ^ 0x0B1Du);
  for (Kernel k : FastKernels()) {
    ASSERT_TRUE(ForceKernel(k));
    const rows::RowKernels* table = rows::Active();
    ASSERT_NE(table, nullptr);
    for (int trial = 0; trial < 200; ++trial) {
      const int32_t zoom = trial % 2 ? 16 : 4;
      const uint16_t* weight = zoom == 4 ? four : sixteen;
      const int32_t blocks = 1 + static_cast<int32_t>(rng() % kMaxBlocks);
      std::vector<uint32_t> top(static_cast<size_t>(blocks) + 1), bottom(top.size());
      for (size_t i = 0; i < top.size(); ++i) {
        top[i] = static_cast<uint32_t>(rng());
        bottom[i] = static_cast<uint32_t>(rng());
      }
      table->horizontal(top.data(), 0, blocks - 1, zoom, weight, rowTop);
      table->horizontal(bottom.data(), 0, blocks - 1, zoom, weight, rowBottom);
      const int32_t n = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(blocks * zoom));
      const int32_t rows = 1 + static_cast<int32_t>(rng() % 16);
      uint16_t wy[16];
      for (int32_t r = 0; r < rows; ++r) wy[r] = static_cast<uint16_t>(rng() % 256);
      if (trial % 3 == 0) wy[0] = 0;
      const auto& tone = tones[trial % 4];
      const TToneParams p = PrepareTone(tone.jas, tone.kontrast);
      const rows::ToneArgs args = ToneArgsFor(p);
      constexpr uint32_t kUntouched = 0xDEADBEEFu;
      std::vector<std::vector<uint32_t>> out(static_cast<size_t>(rows),
                                             std::vector<uint32_t>(static_cast<size_t>(n) + 8, kUntouched));
      uint32_t* dst[16];
      for (int32_t r = 0; r < rows; ++r) dst[r] = out[static_cast<size_t>(r)].data();
      // A view wherever the set could be given one (after a tone by table it is not).
      const TViewParams view = PrepareView(static_cast<TView>(trial % kViewCount));
      const bool viewed = view.Active && (table->fusedTone || !p.Active);
      const rows::ViewArgs viewArgs = ViewArgsFor(view);
      table->verticalBlock(rowTop, rowBottom, wy, rows, dst, n, p.Active && table->fusedTone ? &args : nullptr,
                           viewed ? &viewArgs : nullptr);
      if (p.Active && !table->fusedTone) {
        ToneTable byTable;
        BuildToneTable(p, byTable);
        for (int32_t r = 0; r < rows; ++r) ToneRow(byTable, dst[r], n);
      }
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < n + 8; ++x) {
          uint32_t want = kUntouched;
          if (x < n) {
            const int32_t sx = x / zoom;
            want = BlendBilinear(top[sx], top[sx + 1], bottom[sx], bottom[sx + 1], weight[x % zoom], wy[r]);
            if (p.Active) want = ApplyTone(p, want);
            if (viewed) want = ApplyView(view, want);
          }
          ASSERT_EQ(dst[r][x], want) << KernelName(k) << " z" << zoom << " blocks " << blocks << " n " << n
                                     << " row " << r << " of " << rows << " wy " << wy[r] << " x " << x
                                     << " tone " << tone.jas << "," << tone.kontrast << " view "
                                     << (viewed ? ViewName(view.view) : "none");
        }
      }
    }
  }
}

// The vector tone against ApplyTone for every byte, over settings on both
// sides of the switch between 16-bit and 32-bit products.
TEST(FastKernels, VectorToneMatchesApplyToneForEveryByte) {
  std::vector<uint32_t> words(256 * 3 + 5), toned(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t v = static_cast<uint32_t>(i) & 0xFF;  // each byte in each channel, fourth byte set
    words[i] = 0xA5000000u | (i < 256 ? v : i < 512 ? v << 8 | 0x7F : v << 16 | 0x3311);
  }
  std::vector<int32_t> settings;
  for (int32_t t = -25; t <= 25; ++t) settings.push_back(t);
  for (int32_t t : {INT_MIN, INT_MAX, 54, 55, -60, 100, -1000, 2000}) settings.push_back(t);
  for (Kernel k : FastKernels()) {
    ASSERT_TRUE(ForceKernel(k));
    const rows::RowKernels* table = rows::Active();
    ASSERT_NE(table, nullptr);
    if (!table->toneRow) continue;
    for (int32_t jas : settings) {
      for (int32_t kontrast : settings) {
        const TToneParams p = PrepareTone(jas, kontrast);
        const rows::ToneArgs args = ToneArgsFor(p);
        table->toneRow(words.data(), toned.data(), static_cast<int32_t>(words.size()), &args);
        for (size_t i = 0; i < words.size(); ++i) {
          ASSERT_EQ(toned[i], ApplyTone(p, words[i]))
              << KernelName(k) << " tone " << jas << "," << kontrast << " word " << std::hex << words[i]
              << (args.narrow ? " narrow" : " wide");
        }
      }
    }
  }
  ForceKernel(Kernel::Auto);
}

// One map over many frames: kept while the size stays, rebuilt when it changes
// (one table per sampling mode), and every frame still exact.
TEST(FishEyeMap, ReusedAcrossFramesAndRebuiltOnResize) {
  KernelGuard guard;
  const uint32_t seed = BaseSeed() ^ 0x77u;
  for (Kernel k : FastKernels()) {
    FishEyeMap map;
    const struct {
      int32_t w, h;
      bool rebuilt;
    } frames[] = {{61, 37, true},  {61, 37, false}, {61, 37, false}, {62, 37, true},
                  {62, 38, true},  {61, 37, true},  {61, 37, false}};
    int frame = 0;
    for (const auto& f : frames) {
      for (bool resample : {false, true}) {
        Buffers b(f.w, f.h, 4);
        FillRandom(b.capture, seed + static_cast<uint32_t>(frame++));
        TDIB want;
        CopyPixels(b.output, want);
        FishEyeScalar(b.capture, want, 4, resample, 2, -5);
        ASSERT_TRUE(ForceKernel(k));
        const int64_t before = map.Builds();
        FishEye(b.capture, b.output, 4, resample, 2, -5, &map);
        EXPECT_EQ(map.Builds(), before + (f.rebuilt ? 1 : 0))
            << KernelName(k) << " " << f.w << "x" << f.h << " resample " << resample;
        EXPECT_TRUE(map.Fits(b.output.Width(), b.output.Height(), b.capture.Width(), b.capture.Height()));
        const std::string diff = FirstDifference(want, b.output);
        EXPECT_TRUE(diff.empty()) << KernelName(k) << " " << f.w << "x" << f.h << " seed " << seed
                                  << ": " << diff;
      }
    }
  }
}

// A capture that is not a quarter of the output (as the engine sizes it)
// must not reuse a map made for another capture.
TEST(FishEyeMap, CaptureSizeIsPartOfTheGeometry) {
  KernelGuard guard;
  ASSERT_TRUE(ForceKernel(FastKernels().front()));
  FishEyeMap map;
  TDIB output, small, large;
  output.SetDimensions(40, 30);
  small.SetDimensions(10, 7);
  large.SetDimensions(20, 15);
  FillRandom(small, 1);
  FillRandom(large, 2);
  for (const TDIB* capture : {&small, &large, &small}) {
    TDIB want;
    CopyPixels(output, want);
    FishEyeScalar(*capture, want, 4, true, 0, 0);
    FishEye(*capture, output, 4, true, 0, 0, &map);
    EXPECT_EQ(FirstDifference(want, output), "") << capture->Width();
  }
  EXPECT_EQ(map.Builds(), 3);
}

// The AVX2 lens reads eight pixels to a group, groups running on across row
// ends; large frames stream their stores; a geometry whose eight pixels span
// more words than a group's offsets reach (65535 words for nearest, 32767 for
// bilinear) keeps the per-pixel form.
TEST(FishEyeMap, GroupsAcrossRowsLargeFramesAndTheFallback) {
  KernelGuard guard;
  const uint32_t seed = BaseSeed() ^ 0x6F0Fu;
  const struct {
    int32_t w, h;
    bool groups[2];  // with kernels that read groups: nearest, bilinear
    bool split;      // bilinear lanes across a row end, from two windows
  } cases[] = {
      {1, 1, {true, true}, false},       // 9 x 9: one row end inside nearly every group, a last partial group
      {1280, 800, {true, true}, false},  // over a million pixels: streamed stores
      // Captures 72000 x 2 and 40000 x 2: a row end jumps some 67700 or
      // 37600 words within a group, beyond the nearest groups' offsets in
      // the first.
      {287995, 1, {false, true}, true},
      {159995, 1, {true, true}, true},
      // Capture 4095 x 3: nearest groups that read two stretches one row
      // apart, with the distance between them on either side of 4096; so
      // wide a lens moves up to 2.1 capture columns in three output pixels,
      // more than one window holds.
      {16372, 4, {true, true}, true},
  };
  for (const auto& c : cases) {
    Buffers b(c.w, c.h, 4);
    FillRandom(b.capture, seed + static_cast<uint32_t>(c.w));
    for (bool resample : {false, true}) {
      const int32_t jas = resample ? 0 : 3, kontrast = resample ? 0 : -7;
      TDIB want;
      CopyPixels(b.output, want);
      ASSERT_TRUE(ForceKernel(Kernel::Scalar));
      FishEyeScalar(b.capture, want, 4, resample, jas, kontrast);
      for (Kernel k : FastKernels()) {
        ASSERT_TRUE(ForceKernel(k));
        TDIB got;
        CopyPixels(b.output, got);
        FishEyeMap map;
        FishEye(b.capture, got, 4, resample, jas, kontrast, &map);
        const bool grouped = resample ? map.Groups() != nullptr : map.NearGroups() != nullptr;
        EXPECT_EQ(grouped, c.groups[resample ? 1 : 0] && (k == Kernel::Avx2 || k == Kernel::Avx512))
            << KernelName(k) << " client " << c.w << "x" << c.h << " resample " << resample;
        if (grouped && resample) {
          EXPECT_EQ(map.SplitCount() > 0, c.split) << "client " << c.w << "x" << c.h;
        }
        EXPECT_EQ(FirstDifference(want, got), "") << KernelName(k) << " client " << c.w << "x" << c.h
                                                  << " resample " << resample << " seed " << seed;
      }
    }
  }
}

// A lens frame of many stretches of the viewed group path, the last one
// partial, and the per-row paths of the other kernel sets.
TEST(FishEyeMap, ViewedFramesAcrossStretches) {
  KernelGuard guard;
  const uint32_t seed = BaseSeed() ^ 0x51E5u;
  for (Kernel k : FastKernels()) {
    for (TView view : {TView::Deuteranopia, TView::Grey}) {
      const Case c{300, 203, view == TView::Grey ? 0 : -3, 5, seed};
      ExpectSameLens(k, c, true, view);
      ExpectSameLens(k, c, false, view);
    }
  }
}

// Nearest groups whose eight words lie beyond two short stretches gather from
// offsets kept beside the groups; the rest permute two stretches, however far
// apart. Both must give the reference's words, also with the tone.
TEST(FishEyeMap, NearestGroupsThatGatherAndThatPermute) {
  KernelGuard guard;
  if (!KernelAvailable(Kernel::Avx2)) GTEST_SKIP() << "no AVX2 here";
  const uint32_t seed = BaseSeed() ^ 0x5E11u;
  bool gathered = false;
  for (const auto& [w, h] : {std::pair{1, 1}, {7, 300}, {133, 77}, {640, 7}, {1279, 3}}) {
    Buffers b(w, h, 4);
    FillRandom(b.capture, seed + static_cast<uint32_t>(w));
    for (const auto& [jas, kontrast] : {std::pair{0, 0}, {-4, 9}}) {
      TDIB want, got;
      CopyPixels(b.output, want);
      CopyPixels(b.output, got);
      FishEyeScalar(b.capture, want, 4, false, jas, kontrast);
      ASSERT_TRUE(ForceKernel(Kernel::Avx2));
      FishEyeMap map;
      FishEye(b.capture, got, 4, false, jas, kontrast, &map);
      ASSERT_NE(map.NearGroups(), nullptr) << w << "x" << h;
      gathered = gathered || map.NearSpillCount() > 0;
      EXPECT_EQ(FirstDifference(want, got), "") << "client " << w << "x" << h << " seed " << seed;
    }
  }
  EXPECT_TRUE(gathered) << "no geometry here made a group gather";
}

// The toned lens groups of k against its own untoned blend of the same groups.
void ExpectGroupTones(const rows::RowKernels* k) {
  ASSERT_NE(k->lensBlendGroups, nullptr);
  // Blocks of one colour, so that most neighbourhoods blend a single value in
  // each channel and every value turns up; mixed ones at the blocks' edges.
  Buffers b(300, 180, 4);
  for (int32_t y = 0; y < b.capture.Height(); ++y) {
    for (int32_t x = 0; x < b.capture.Width(); ++x) {
      const uint32_t base = static_cast<uint32_t>((x / 3) * 7 + (y / 3) * 29);
      b.capture.Row(y)[x] = (base & 0xFF) | ((base * 3 + 85) & 0xFF) << 8 | ((base * 5 + 170) & 0xFF) << 16;
    }
  }
  FishEyeMap map;
  const int32_t w = b.output.Width(), h = b.output.Height(), cw = b.capture.Width(), ch = b.capture.Height();
  ASSERT_TRUE(map.Prepare(w, h, cw, ch, true, true));
  ASSERT_NE(map.Groups(), nullptr);
  k->lensPlanes(b.capture.Row(0), cw, ch, map.Planes());
  const int64_t n = static_cast<int64_t>(w) * h;
  std::vector<uint32_t> plain(static_cast<size_t>(n)), toned(static_cast<size_t>(n));
  k->lensBlendGroups(map.Planes(), cw, map.Groups(), map.Splits(), plain.data(), n, nullptr, false);
  bool seen[256] = {};
  for (uint32_t word : plain) {
    for (int c = 0; c < 3; ++c) seen[(word >> (8 * c)) & 0xFF] = true;
  }
  for (int v = 0; v <= 253; ++v) ASSERT_TRUE(seen[v]) << "no pixel blends to " << v;
  const int32_t gains[] = {0, 1, 100, 181, 228, 254, 255, 256, 257, 1000, 32767};
  const int32_t shifts[] = {-32768, -32767, -383, -257, -256, -255, -128, -1, 0, 1, 127,
                            32767 - 253, 32767 - 252, 32600, 32767};
  for (int32_t gain : gains) {
    for (int32_t shift : shifts) {
      const rows::ToneArgs args = ToneArgsOf(shift, gain);
      k->lensBlendGroups(map.Planes(), cw, map.Groups(), map.Splits(), toned.data(), n, &args, false);
      for (size_t i = 0; i < plain.size(); ++i) {
        uint32_t want = 0;
        for (int c = 0; c < 3; ++c) {
          const int64_t v = (plain[i] >> (8 * c)) & 0xFF;
          const int64_t t = (((v + shift) * gain) >> 8) + 128;
          want |= static_cast<uint32_t>(std::clamp<int64_t>(t, 0, 255)) << (8 * c);
        }
        ASSERT_EQ(toned[i], want) << "gain " << gain << " shift " << shift << " pixel " << i << " untoned "
                                  << std::hex << plain[i];
      }
    }
  }
}

// The grouped lens tones in its registers, by a form chosen from the gain and
// shift. Against the untoned blend of the same groups, every channel value
// the blend gives (each of 0..253) must come out as the vector tone's formula
// says, for settings either side of where the forms change over.
TEST(FishEyeMap, GroupToneOfEveryBlendedValue) {
  KernelGuard guard;
  if (!KernelAvailable(Kernel::Avx2)) GTEST_SKIP() << "no AVX2 here";
  for (Kernel kernel : {Kernel::Avx2, Kernel::Avx512}) {
    if (!ForceKernel(kernel)) continue;
    SCOPED_TRACE(KernelName(kernel));
    ExpectGroupTones(rows::Active());
  }
}

// Switching between kernels that read groups and kernels that read the
// per-pixel form keeps one map exact, and so does switching between the two
// sets that read the same groups.
TEST(FishEyeMap, ServesBothFormsInTurn) {
  KernelGuard guard;
  if (!KernelAvailable(Kernel::Avx2)) GTEST_SKIP() << "no AVX2 here";
  Buffers b(53, 29, 4);
  FillRandom(b.capture, BaseSeed() ^ 0x2Bu);
  FishEyeMap map;
  for (Kernel k : {Kernel::Avx2, Kernel::Sse2, Kernel::Portable, Kernel::Avx2, Kernel::Avx512, Kernel::Avx2}) {
    if (!KernelAvailable(k)) continue;
    for (bool resample : {true, false}) {
      TDIB want, got;
      CopyPixels(b.output, want);
      CopyPixels(b.output, got);
      FishEyeScalar(b.capture, want, 4, resample, -1, 3);
      ASSERT_TRUE(ForceKernel(k));
      FishEye(b.capture, got, 4, resample, -1, 3, &map);
      EXPECT_EQ(FirstDifference(want, got), "") << KernelName(k) << " resample " << resample;
    }
  }
}

// The map's vector build forms each sample from the same operations as
// SampleLens: every field of every sample must agree, also where positions
// are large (a capture some 40 000 pixels wide) and in rows of any length.
TEST(FishEyeMap, VectorRowsGiveTheLensOwnSamples) {
  KernelGuard guard;
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {3, 5}, {7, 2}, {9, 9}, {308, 186}, {1928, 1088}, {3848, 2168}, {160003, 3}};
  bool tried = false;
  int boundaryRows = 0;
  for (Kernel k : FastKernels()) {
    ASSERT_TRUE(ForceKernel(k));
    const rows::RowKernels* table = rows::Active();
    if (!table->lensRow) continue;
    tried = true;
    for (const auto& size : sizes) {
      const LensGeometry lens = LensFor(size.w, size.h);
      const size_t padded = (static_cast<size_t>(size.w) + 3) & ~size_t{3};
      std::vector<float> dx(padded);
      std::vector<double> dx2(padded);
      for (size_t x = 0; x < padded; ++x) {
        const LensAxis a = LensAxisAt(lens.cx, static_cast<int32_t>(std::min<size_t>(x, size.w - 1)));
        dx[x] = a.d;
        dx2[x] = a.d2;
      }
      std::vector<int32_t> got(4 * padded);
      const rows::LensPoints out{got.data(), got.data() + padded, got.data() + 2 * padded,
                                 got.data() + 3 * padded};
      // Every 37th row of the tall ones, and every row with a sample whose
      // float lies so close to a rounding boundary that the vector build
      // must take the square root for it (it does so a little more often).
      const auto nearBoundary = [&](int32_t y) {
        const LensAxis row = LensAxisAt(lens.cy, y);
        const double kk = static_cast<double>(lens.k) * lens.k;
        for (int32_t x = 0; x < size.w; ++x) {
          const double t = kk * (dx2[static_cast<size_t>(x)] + row.d2);
          if (static_cast<float>(t * (1.0 - 0x1p-47)) != static_cast<float>(t * (1.0 + 0x1p-47))) return true;
        }
        return false;
      };
      for (int32_t y = 0; y < size.h; ++y) {
        if (size.h > 40 && y % 37 != 0 && y + 1 != size.h && !nearBoundary(y)) continue;
        if (nearBoundary(y)) ++boundaryRows;
        const LensAxis row = LensAxisAt(lens.cy, y);
        const rows::LensRowArgs args{lens.k, lens.cx, lens.cy, dx.data(), dx2.data(), row.d, row.d2};
        table->lensRow(&args, size.w, &out);
        for (int32_t x = 0; x < size.w; ++x) {
          const LensSample p = SampleLens(lens, x, y);
          const int32_t want[4] = {p.sx, p.sy, p.wx, p.wy};
          for (size_t f = 0; f < 4; ++f) {
            ASSERT_EQ(got[f * padded + static_cast<size_t>(x)], want[f])
                << KernelName(k) << " " << size.w << "x" << size.h << " pixel " << x << "," << y << " field " << f;
          }
        }
      }
    }
  }
  if (!tried) GTEST_SKIP() << "no kernel set here builds the map in vectors";
  EXPECT_GT(boundaryRows, 0) << "no sample here took the square root";
}

}  // namespace
}  // namespace vizo
