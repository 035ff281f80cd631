// Timings of the pixel passes and of a whole headless frame, each registered
// beside Memcpy of the same output bytes so that results are read as ratios
// within one run (tools/bench-ratios prints them). Single thread, fixed seeds.
//
// Names: <Pass>/<W>x<H>/z<Z>, W x H the client size. Keep them stable; runs
// are compared by name.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CaptureRing.h"
#include "engine/Magnifier.h"
#include "image/Dib.h"
#include "image/FishEye.h"
#include "image/Kernel.h"
#include "image/RowKernels.h"
#include "image/Zoom.h"
#include "platform/headless/Headless.h"

#if defined(VIZO_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using vizo::TDIB;
using vizo::TPoint;
using vizo::TSize;

struct Client {
  int32_t w;
  int32_t h;
};

constexpr Client kClients[] = {{300, 180}, {1280, 720}, {1920, 1080}, {3840, 2160}};
constexpr int32_t kZooms[] = {4, 16};

// The tone of every "Tone" line and of the frame: brightness -1, contrast 3.
constexpr int32_t kJas = -1;
constexpr int32_t kKontrast = 3;
// Every "View" line: the same tone, then a colour-blindness simulation (two
// distinct matrix rows, as three of the four simulations have).
constexpr vizo::TView kView = vizo::TView::Deuteranopia;

constexpr uint64_t kSeed = 0x56697A6F2E626E63ull;

// splitmix64: cheap enough that filling a 4K frame does not dominate set-up.
class Random {
 public:
  explicit Random(uint64_t stream) : state_(kSeed ^ (stream * 0x9E3779B97F4A7C15ull)) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

// Whole words, fourth byte included, so passes that copy words see real data.
void FillWords(uint32_t* words, size_t count, uint64_t stream) {
  Random rng(stream);
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint32_t>(rng.Next() >> 16);
}

void Fill(TDIB& dib, uint64_t stream) {
  FillWords(reinterpret_cast<uint32_t*>(dib.PixelBlock()),
            static_cast<size_t>(dib.Width()) * static_cast<size_t>(dib.Height()), stream);
}

// A desktop rather than noise, for the passes that do less where neighbours
// are equal: a flat background, windows with a title bar and lines of text
// (dark strokes with two shades of edge on white), a few icons in colour.
// Fixed seeds, the fourth byte 0 as a screen grab gives it.
void FillDesk(TDIB& dib, uint64_t stream) {
  Random rng(stream);
  const int32_t w = dib.Width(), h = dib.Height();
  const auto at = [&](int32_t x, int32_t y) -> uint32_t& {
    return reinterpret_cast<uint32_t*>(dib.PixelBlock())[static_cast<size_t>(y) * w + x];
  };
  const auto rect = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    for (int32_t y = std::max(y0, 0); y < std::min(y1, h); ++y) {
      for (int32_t x = std::max(x0, 0); x < std::min(x1, w); ++x) at(x, y) = colour;
    }
  };
  rect(0, 0, w, h, 0x2F5F8Fu);
  constexpr uint32_t kInk[] = {0x202020u, 0x707070u, 0xB8B8B8u};
  for (int32_t win = 0; win < 3; ++win) {
    const int32_t x0 = static_cast<int32_t>(rng.Next() % static_cast<uint64_t>(w / 2 + 1));
    const int32_t y0 = static_cast<int32_t>(rng.Next() % static_cast<uint64_t>(h / 2 + 1));
    const int32_t x1 = x0 + w / 3 + static_cast<int32_t>(rng.Next() % static_cast<uint64_t>(w / 4 + 1));
    const int32_t y1 = y0 + h / 3 + static_cast<int32_t>(rng.Next() % static_cast<uint64_t>(h / 4 + 1));
    rect(x0, y0, x1, y1, 0xFFFFFFu);
    rect(x0, y0, x1, y0 + 8, 0x3C78D8u);
    for (int32_t y = y0 + 12; y + 7 < y1; y += 11) {
      for (int32_t x = x0 + 4; x + 4 < x1 - 4; ++x) {
        if (rng.Next() % 9 == 0) x += 4;  // a space between words
        for (int32_t k = 0; k < 7; ++k) {
          const uint64_t r = rng.Next() % 8;
          if (r < 3 && x < w && y + k < h) at(x, y + k) = kInk[r];
        }
      }
    }
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t ix = x0 + 6 + 10 * i, iy = y1 - 10;
      rect(ix, iy, ix + 8, iy + 8, static_cast<uint32_t>(rng.Next()) & 0x00FFFFFFu);
    }
  }
}

enum class Content { Noise, Desk };

// Sized as the engine sizes them for a client area and zoom.
struct Buffers {
  TDIB capture;
  TDIB output;
  Buffers(Client c, int32_t z, Content content = Content::Noise) {
    output.SetDimensions(c.w + 2 * z, c.h + 2 * z);
    capture.SetDimensions((c.w + 2 * z) / z, (c.h + 2 * z) / z);
    content == Content::Desk ? FillDesk(capture, 1) : Fill(capture, 1);
    Fill(output, 2);
  }
};

int64_t OutputBytes(Client c, int32_t z) {
  return int64_t{4} * (c.w + 2 * z) * (c.h + 2 * z);
}

// Rates are per output buffer, the same bytes the Memcpy line copies.
void Count(benchmark::State& state, Client c, int32_t z) {
  const int64_t bytes = OutputBytes(c, z);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * (bytes / 4));
}

std::string Name(std::string_view pass, Client c, int32_t z) {
  return std::string(pass) + "/" + std::to_string(c.w) + "x" + std::to_string(c.h) + "/z" +
         std::to_string(z);
}

void Memcpy(benchmark::State& state, Client c, int32_t z) {
  const size_t bytes = static_cast<size_t>(OutputBytes(c, z));
  std::vector<uint32_t> src(bytes / 4), dst(bytes / 4);
  FillWords(src.data(), src.size(), 3);
  FillWords(dst.data(), dst.size(), 4);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Count(state, c, z);
}

using Pass = std::function<void(const TDIB& capture, TDIB& output, int32_t zoom)>;

void RunPass(benchmark::State& state, Client c, int32_t z, const Pass& pass, Content content) {
  Buffers b(c, z, content);
  pass(b.capture, b.output, z);  // what a pass caches per geometry stays out of the timing
  for (auto _ : state) {
    pass(b.capture, b.output, z);
    benchmark::DoNotOptimize(b.output.PixelBlock());
    benchmark::ClobberMemory();
  }
  Count(state, c, z);
}

// The real window hands each picture to the display server, which copies it
// out on another processor while the next frame is made: the output's cache
// lines are then the server's when the pass writes them again. A reader thread,
// free to run on any processor but the pass's, copies the output after every
// pass here as the server would, outside the timing.
class ServerCopy {
 public:
  explicit ServerCopy(const TDIB& output)
      : output_(output), frame_(static_cast<size_t>(output.BlockSize())), thread_([this] { Run(); }) {}
  ~ServerCopy() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Has the output copied and waits until it is.
  void Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++asked_;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_ == asked_; });
  }

 private:
  void Run() {
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int i = 0; i < CPU_SETSIZE && i < 1024; ++i) CPU_SET(i, &others);
    const int own = sched_getcpu();
    if (own >= 0) CPU_CLR(own, &others);
    pthread_setaffinity_np(pthread_self(), sizeof others, &others);  // best effort
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || done_ != asked_; });
      if (stop_) return;
      lock.unlock();
      std::memcpy(frame_.data(), output_.PixelBlock(), frame_.size());
      benchmark::ClobberMemory();
      lock.lock();
      done_ = asked_;
      wake_.notify_all();
    }
  }

  const TDIB& output_;
  std::vector<uint8_t> frame_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t asked_ = 0, done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

void RunPassServed(benchmark::State& state, Client c, int32_t z, const Pass& pass, Content content) {
  Buffers b(c, z, content);
  ServerCopy server(b.output);
  pass(b.capture, b.output, z);
  server.Take();
  for (auto _ : state) {
    pass(b.capture, b.output, z);
    benchmark::DoNotOptimize(b.output.PixelBlock());
    benchmark::ClobberMemory();
    state.PauseTiming();
    server.Take();
    state.ResumeTiming();
  }
  Count(state, c, z);
}

// The screen of the frame benchmark: large enough that no capture is clamped.
const vizo::platform::Picture& Screen() {
  static const vizo::platform::Picture screen = [] {
    vizo::platform::Picture p;
    p.width = 3840;
    p.height = 2160;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    FillWords(p.pixels.data(), p.pixels.size(), 5);
    for (uint32_t& w : p.pixels) w &= 0x00FFFFFFu;
    return p;
  }();
  return screen;
}

// A 12 x 19 arrow, black outline and white inside, hotspot at its tip.
vizo::platform::HeadlessCursor Arrow() {
  vizo::platform::HeadlessCursor cursor;
  vizo::platform::Picture& img = cursor.image;
  img.width = 12;
  img.height = 19;
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
  for (int32_t y = 0; y < 17; ++y) {
    const int32_t last = y < 12 ? y : 11 - (y - 12);
    for (int32_t x = 0; x <= last && x < img.width; ++x) {
      const bool edge = x == 0 || x == last || y == 16;
      img.pixels[static_cast<size_t>(y) * img.width + x] = edge ? 0xFF000000u : 0xFFFFFFFFu;
    }
  }
  cursor.hotspot = {0, 0};
  return cursor;
}

// The window as the frame sees it: the default switches (resampling and
// crosshair on) plus the cursor overlay. Its paint hands the buffer over as
// the real windows do (they give the system the buffer's own memory); the
// headless window's recording copy is a test aid and stays out of the frame.
// A TickNearest line has resampling off, a TickNearestGrid line the grid on too.
enum class TickPicture { Default, Nearest, NearestGrid };

class BenchHost final : public vizo::engine::TickHost {
 public:
  BenchHost(vizo::platform::HeadlessWindow& window, TickPicture picture) : window_(window), picture_(picture) {}
  bool Checked(vizo::engine::Switch s) const override {
    using vizo::engine::Switch;
    switch (s) {
      case Switch::Resample: return picture_ == TickPicture::Default;
      case Switch::Grid: return picture_ == TickPicture::NearestGrid;
      case Switch::Kurzor:
      case Switch::Kriz: return true;
      default: return false;
    }
  }
  void HideControls() override {}
  TPoint ClientOrigin() const override { return window_.ClientOrigin(); }
  TSize ClientSize() const override { return window_.ClientSize(); }
  void Paint(const TDIB& buffer) override {
    painted_ = buffer.TopRow();
    ++paints_;
  }
  const void* Painted() const { return painted_; }
  int paints() const { return paints_; }

 private:
  vizo::platform::HeadlessWindow& window_;
  TickPicture picture_;
  const void* painted_ = nullptr;
  int paints_ = 0;
};

// moving: the pointer steps a pixel to and fro, so that every capture is new
// and no frame can keep rows of the last; else the screen and pointer are still.
void Tick(benchmark::State& state, Client c, int32_t z, TickPicture picture, bool moving = false) {
  vizo::platform::HeadlessPlatform platform;
  platform.SetScreen(Screen());
  const TPoint centre{Screen().width / 2, Screen().height / 2};
  platform.SetPointer(centre);
  platform.SetCursor(Arrow());
  vizo::platform::HeadlessWindow window;
  window.SetClientSize({c.w, c.h});
  BenchHost host(window, picture);
  vizo::engine::TMagnifier magnifier(platform, host);
  magnifier.Create();
  magnifier.SetZoom(z);
  magnifier.FJas = kJas;
  magnifier.FKontrast = kKontrast;
  magnifier.FRunning = -1;
  magnifier.Timer1Timer();  // first-frame work (the lens map, first touches) stays out of the timing
  bool stepped = false;
  for (auto _ : state) {
    if (moving) {
      stepped = !stepped;
      platform.SetPointer({centre.X + (stepped ? 1 : 0), centre.Y});
    }
    magnifier.Timer1Timer();
    benchmark::DoNotOptimize(host.Painted());
    benchmark::ClobberMemory();
  }
  if (host.paints() == 0) state.SkipWithError("the frame painted nothing");
  Count(state, c, z);
}

// What each live frame adds for freezing: the capture kept in the ring, once
// the ring is full (over the oldest, no allocation).
void RingRecord(benchmark::State& state, Client c, int32_t z) {
  Buffers b(c, z);
  vizo::engine::CaptureRing ring;
  ring.Resize(b.capture.Width(), b.capture.Height());
  for (int32_t i = 0; i < ring.Capacity(); ++i) ring.Record(b.capture, {0, 0}, {0, 0}, std::nullopt);
  for (auto _ : state) {
    ring.Record(b.capture, {0, 0}, {0, 0}, std::nullopt);
    benchmark::ClobberMemory();
  }
  if (ring.Count() == 0) state.SkipWithError("the ring kept nothing");
  Count(state, c, z);
}

#if defined(VIZO_HAVE_PIXMAN)
// pixman scaling the capture by the zoom into the output, over the same
// buffers: the peer to beat. No tone; pixman's own rounding.
void Pixman(benchmark::State& state, Client c, int32_t z, pixman_filter_t filter) {
  Buffers b(c, z);
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, b.capture.Width(), b.capture.Height(),
      reinterpret_cast<uint32_t*>(b.capture.PixelBlock()), b.capture.RowStep());
  pixman_image_t* dst = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, b.output.Width(), b.output.Height(),
      reinterpret_cast<uint32_t*>(b.output.PixelBlock()), b.output.RowStep());
  if (!src || !dst) {
    state.SkipWithError("pixman could not wrap the buffers");
  } else {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_int_to_fixed(1) / z, pixman_int_to_fixed(1) / z);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
      pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, b.output.Width(),
                               b.output.Height());
      benchmark::DoNotOptimize(b.output.PixelBlock());
      benchmark::ClobberMemory();
    }
  }
  if (src) pixman_image_unref(src);
  if (dst) pixman_image_unref(dst);
  Count(state, c, z);
}
#endif

void Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) { fn(state); })
      ->Unit(benchmark::kMicrosecond);
}

// Content::Desk lines are named <Pass>Desk.
void RegisterPass(std::string_view pass, Client c, int32_t z, Pass fn, Content content = Content::Noise) {
  const std::string name = std::string(pass) + (content == Content::Desk ? "Desk" : "");
  Register(Name(name, c, z), [c, z, fn, content](benchmark::State& state) { RunPass(state, c, z, fn, content); });
}

void RegisterAll() {
  for (const Client c : kClients) {
    for (const int32_t z : kZooms) {
      Register(Name("Memcpy", c, z), [c, z](benchmark::State& s) { Memcpy(s, c, z); });
      RegisterPass("Nearest", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomNearest(in, out, zoom, 0, 0);
      });
      RegisterPass("NearestTone", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomNearest(in, out, zoom, kJas, kKontrast);
      });
      RegisterPass("NearestGridTone", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomNearestGrid(in, out, zoom, kJas, kKontrast);
      });
      RegisterPass("Bilinear", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomResampled(in, out, zoom, 0, 0);
      });
      RegisterPass("BilinearTone", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomResampled(in, out, zoom, kJas, kKontrast);
      });
      RegisterPass("NearestView", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomNearest(in, out, zoom, kJas, kKontrast, kView);
      });
      RegisterPass("BilinearView", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
        vizo::ZoomResampled(in, out, zoom, kJas, kKontrast, kView);
      });
      // The views skip work where neighbours are equal: the same passes over
      // a desktop, with tone alone and with the view.
      for (const vizo::TView view : {vizo::TView::Normal, kView}) {
        const std::string what = view == vizo::TView::Normal ? "Tone" : "View";
        RegisterPass("Nearest" + what, c, z, [view](const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::ZoomNearest(in, out, zoom, kJas, kKontrast, view);
        }, Content::Desk);
        RegisterPass("Bilinear" + what, c, z, [view](const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::ZoomResampled(in, out, zoom, kJas, kKontrast, view);
        }, Content::Desk);
        if (z == 4) {
          RegisterPass("FishEye" + what, c, z, [view, map = std::make_shared<vizo::FishEyeMap>()](
                                                   const TDIB& in, TDIB& out, int32_t zoom) {
            vizo::FishEye(in, out, zoom, true, kJas, kKontrast, map.get(), view);
          }, Content::Desk);
        }
      }
      // The tone of the frame-rate mode over a desktop, with the output taken
      // by a server after every pass as the real window's is.
      Register(Name("BilinearToneServed", c, z), [c, z](benchmark::State& state) {
        RunPassServed(state, c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::ZoomResampled(in, out, zoom, kJas, kKontrast);
        }, Content::Desk);
      });
      if (z == 4) {  // the lens works at 4x only
        RegisterPass("FishEyeNearest", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                         const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, false, 0, 0, map.get());
        });
        RegisterPass("FishEye", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                         const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, true, 0, 0, map.get());
        });
        RegisterPass("FishEyeTone", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                         const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, true, kJas, kKontrast, map.get());
        });
        // Brightness alone, the contrast left at 0.
        RegisterPass("FishEyeBright", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                           const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, true, kJas, 0, map.get());
        });
        RegisterPass("FishEyeNearestTone", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                             const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, false, kJas, kKontrast, map.get());
        });
        RegisterPass("FishEyeNearestView", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                             const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, false, kJas, kKontrast, map.get(), kView);
        });
        RegisterPass("FishEyeView", c, z, [map = std::make_shared<vizo::FishEyeMap>()](
                                         const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEye(in, out, zoom, true, kJas, kKontrast, map.get(), kView);
        });
        // The bilinear lens's once-a-frame layout of the capture as windows
        // alone (part of every FishEye line above). Here its lines stay
        // cached from one run to the next; within a pass, after the blend's
        // stream of groups, they come from L3 and it takes longer.
        RegisterPass("FishEyePlanes", c, z, [planes = std::make_shared<std::vector<uint32_t>>()](
                                               const TDIB& in, TDIB&, int32_t) {
          const vizo::rows::RowKernels* k = vizo::rows::Active();
          if (!k || !k->lensPlanes) return;
          const int32_t cw = in.Width(), ch = in.Height();
          planes->resize(3 * static_cast<size_t>(ch / 2) * static_cast<size_t>(cw) + 4);
          k->lensPlanes(in.Row(0), cw, ch, planes->data());
          benchmark::DoNotOptimize(planes->data());
        });
        // The first frame after a resize: the lens map is built afresh.
        RegisterPass("FishEyeFirstFrame", c, z, [](const TDIB& in, TDIB& out, int32_t zoom) {
          vizo::FishEyeMap map;
          vizo::FishEye(in, out, zoom, true, kJas, kKontrast, &map);
        });
      }
      Register(Name("Tick", c, z), [c, z](benchmark::State& s) { Tick(s, c, z, TickPicture::Default); });
      Register(Name("TickMoving", c, z),
               [c, z](benchmark::State& s) { Tick(s, c, z, TickPicture::Default, true); });
      Register(Name("TickNearest", c, z), [c, z](benchmark::State& s) { Tick(s, c, z, TickPicture::Nearest); });
      Register(Name("TickNearestGrid", c, z),
               [c, z](benchmark::State& s) { Tick(s, c, z, TickPicture::NearestGrid); });
      Register(Name("TickNearestMoving", c, z),
               [c, z](benchmark::State& s) { Tick(s, c, z, TickPicture::Nearest, true); });
      Register(Name("TickNearestGridMoving", c, z),
               [c, z](benchmark::State& s) { Tick(s, c, z, TickPicture::NearestGrid, true); });
      Register(Name("RingRecord", c, z), [c, z](benchmark::State& s) { RingRecord(s, c, z); });
#if defined(VIZO_HAVE_PIXMAN)
      Register(Name("Peer/PixmanBilinear", c, z),
               [c, z](benchmark::State& s) { Pixman(s, c, z, PIXMAN_FILTER_BILINEAR); });
      Register(Name("Peer/PixmanNearest", c, z),
               [c, z](benchmark::State& s) { Pixman(s, c, z, PIXMAN_FILTER_NEAREST); });
#endif
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A short default per line keeps the whole run to about a minute; the
  // ratios are what count, and --benchmark_min_time still overrides it.
  std::vector<char*> args(argv, argv + argc);
  static char defaultMinTime[] = "--benchmark_min_time=0.2";
  bool minTimeGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--benchmark_min_time")) minTimeGiven = true;
  }
  if (!minTimeGiven) args.insert(args.begin() + (args.empty() ? 0 : 1), defaultMinTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  RegisterAll();
  // The passes run the fastest kernel; say which, beside the processor.
  benchmark::AddCustomContext("vizo_kernel", vizo::KernelName(vizo::ActiveKernel()));
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
