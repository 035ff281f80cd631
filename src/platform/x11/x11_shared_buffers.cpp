// The shared buffers of the Linux program: while X11SharedBuffers lives, the
// pixel-memory factory hands out segments the server has attached, and the
// screen copy and the painter find a buffer's segment by its pixels.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/x11/X11Pixels.h"
#include "platform/x11/x11_segment.h"

namespace vizo::platform {
namespace x11 {
namespace {

class PooledSegment;

// The state behind X11SharedBuffers; the pixel-memory factory is a plain
// function, so it lives here.
struct SharedPool {
  Display* display = nullptr;
  bool active = false;
  bool denySegmentToServer = false;
  // The live segments with their connection and pixels beside them, so that
  // finding a buffer's segment, a few times each frame, reads one array.
  struct Live {
    Display* owner;
    const uint8_t* bits;
    uintptr_t bytes;
    PooledSegment* segment;
  };
  std::vector<Live> live;
  // A put was sent whose pixels the server may not have taken yet.
  bool putPending = false;
};
SharedPool* g_pool = nullptr;

// A buffer's pixel memory in a segment of the pool.
class PooledSegment final : public PixelMemory {
 public:
  explicit PooledSegment(std::unique_ptr<Segment> segment) : segment_(std::move(segment)) {}
  ~PooledSegment() override {
    if (g_pool) std::erase_if(g_pool->live, [this](const SharedPool::Live& l) { return l.segment == this; });
  }
  PooledSegment(const PooledSegment&) = delete;
  PooledSegment& operator=(const PooledSegment&) = delete;

  uint8_t* Bits() override { return segment_->Bits(); }
  Segment& Shared() const { return *segment_; }

 private:
  std::unique_ptr<Segment> segment_;
};

// The factory while the pool is active: a segment for the buffer, or heap
// memory when none can be made (after a refused attach, no more are tried).
std::unique_ptr<PixelMemory> MakeShared(int32_t width, int32_t height) {
  if (g_pool && g_pool->active) {
    SegmentFailure why;
    if (auto segment = MakeAttachedSegment(g_pool->display, width, height, g_pool->denySegmentToServer, why)) {
      Display* owner = segment->Owner();
      const uint8_t* bits = segment->Bits();
      const uintptr_t bytes = uintptr_t{4} * static_cast<uintptr_t>(segment->Width()) * static_cast<uintptr_t>(segment->Height());
      auto memory = std::make_unique<PooledSegment>(std::move(segment));
      g_pool->live.push_back({owner, bits, bytes, memory.get()});
      return memory;
    }
    // The server cannot map our memory (another machine): no more tries.
    if (why == SegmentFailure::Attach) g_pool->active = false;
  }
  return HeapPixelMemory(width, height);
}

}  // namespace

Segment* FindShared(Display* display, const uint8_t* bits) {
  if (!g_pool || !bits) return nullptr;
  for (const SharedPool::Live& l : g_pool->live) {
    if (l.owner == display && l.bits == bits) return &l.segment->Shared();
  }
  return nullptr;
}

Segment* FindSharedHolding(Display* display, const uint8_t* bits, int64_t bytes) {
  if (!g_pool || !bits || bytes < 0) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(bits);
  for (const SharedPool::Live& l : g_pool->live) {
    const auto start = reinterpret_cast<uintptr_t>(l.bits);
    if (l.owner == display && start <= at && at - start <= l.bytes &&
        static_cast<uintptr_t>(bytes) <= l.bytes - (at - start)) {
      return &l.segment->Shared();
    }
  }
  return nullptr;
}

void PutSent(Display* display) {
  if (g_pool && g_pool->display == display) g_pool->putPending = true;
}

void PutsTaken(Display* display) {
  if (g_pool && g_pool->display == display) g_pool->putPending = false;
}

void SettlePuts(Display* display) {
  if (g_pool && g_pool->display == display && g_pool->putPending) {
    XSync(display, False);
    g_pool->putPending = false;
  }
}

}  // namespace x11

using x11::g_pool;

X11SharedBuffers::X11SharedBuffers(Display* display) : X11SharedBuffers(display, Options{}) {}

X11SharedBuffers::X11SharedBuffers(Display* display, Options options) {
  if (!display) throw std::invalid_argument("X11: no display connection");
  if (g_pool) throw std::logic_error("X11: shared buffers are in use already");
  auto pool = std::make_unique<x11::SharedPool>();
  pool->display = display;
  pool->denySegmentToServer = options.denySegmentToServer;
  pool->active = XShmQueryExtension(display) && x11::WordPixels(display);
  g_pool = pool.release();
  if (g_pool->active) SetPixelMemoryFactory(&x11::MakeShared);
}

X11SharedBuffers::~X11SharedBuffers() {
  SetPixelMemoryFactory(nullptr);
  x11::SharedPool* pool = g_pool;
  g_pool = nullptr;
  for (const x11::SharedPool::Live& l : pool->live) l.segment->Shared().Orphan();
  if (!pool->live.empty() || pool->putPending) XSync(pool->display, False);
  delete pool;
}

bool X11SharedBuffers::Active() const { return g_pool && g_pool->active; }

int X11SharedBuffers::Segments() const { return g_pool ? static_cast<int>(g_pool->live.size()) : 0; }

bool X11SharedBuffers::Shared(const TDIB& buffer) {
  return g_pool && x11::FindSharedHolding(g_pool->display, buffer.PixelBlock(), buffer.BlockSize()) != nullptr;
}

bool X11SharedBuffers::InUse() { return g_pool != nullptr; }

}  // namespace vizo::platform
