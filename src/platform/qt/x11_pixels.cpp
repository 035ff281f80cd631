// Screen copy, display size, pointer and cursor image over Xlib, and the
// shared pixel memory and window painting of the Linux program.
//
// A capture buffer that lives in a shared segment (X11SharedBuffers) is
// filled by the server itself, then only its fourth byte is cleared (and, for
// a rectangle that crosses the root's edge, its rows are moved into place).
// Any other target goes through one segment of our own sized for the target
// and kept between frames, from which rows are copied, clipped and cleared.
#include "platform/qt/x11_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vizo::platform {
namespace {

// Catches the X errors of the requests made while it lives, instead of the
// default handler ending the process. Requests with a reply report their
// error before the reply returns; a request without one needs an XSync inside
// the trap. Errors of requests made before the trap go on to the previous
// handler. Not nested.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display), first_(NextRequest(display)) {
    assert(current_ == nullptr);
    current_ = this;
    previous_ = XSetErrorHandler(&ErrorTrap::Handle);
  }
  ~ErrorTrap() {
    XSetErrorHandler(previous_);
    current_ = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool Failed() const { return code_ != 0; }

 private:
  static int Handle(Display* display, XErrorEvent* error) {
    ErrorTrap* trap = current_;
    if (trap && display == trap->display_ && error->serial >= trap->first_) {
      if (trap->code_ == 0) trap->code_ = error->error_code;
      return 0;
    }
    return trap && trap->previous_ ? trap->previous_(display, error) : 0;
  }

  static inline ErrorTrap* current_ = nullptr;
  Display* display_;
  unsigned long first_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
  int code_ = 0;
};

constexpr uint32_t kColourBits = 0x00FFFFFFu;

// Whether the default visual's pixels are our 0x..RRGGBB words, 32 bits each.
bool WordPixels(Display* display) {
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  int bitsPerPixel = 0;
  int formats = 0;
  if (XPixmapFormatValues* list = XListPixmapFormats(display, &formats)) {
    for (int i = 0; i < formats; ++i) {
      if (list[i].depth == depth) bitsPerPixel = list[i].bits_per_pixel;
    }
    XFree(list);
  }
  return visual && visual->c_class == TrueColor && (depth == 24 || depth == 32) &&
         visual->red_mask == 0xFF0000u && visual->green_mask == 0xFF00u &&
         visual->blue_mask == 0xFFu && bitsPerPixel == 32 && ImageByteOrder(display) == LSBFirst &&
         std::endian::native == std::endian::little;
}

class SharedSegment;

// The state behind X11SharedBuffers; the pixel-memory factory is a plain
// function, so it lives here.
struct SharedPool {
  Display* display = nullptr;
  bool active = false;
  bool denySegmentToServer = false;
  std::vector<SharedSegment*> live;
  // A put was sent whose pixels the server may not have taken yet.
  bool putPending = false;
};
SharedPool* g_pool = nullptr;

// Pixel memory in a segment that the server has attached, with an image
// header over it at the buffer's size for the shared requests.
class SharedSegment final : public PixelMemory {
 public:
  explicit SharedSegment(Display* display) : display_(display) { info_.shmid = -1; }
  ~SharedSegment() override {
    if (g_pool) std::erase(g_pool->live, this);
    // The server takes the detach after any put still queued, and keeps its
    // own mapping until then.
    if (display_ && attached_) {
      XShmDetach(display_, &info_);
      XFlush(display_);
    }
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (info_.shmaddr) shmdt(info_.shmaddr);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  uint8_t* Bits() override { return reinterpret_cast<uint8_t*>(info_.shmaddr); }

  // The image keeps a pointer to this record (obdata): it never moves.
  XShmSegmentInfo& Info() { return info_; }
  XImage* Image() const { return image_; }
  void Adopt(XImage* image) { image_ = image; }
  void Attached() { attached_ = true; }
  Display* Owner() const { return attached_ ? display_ : nullptr; }
  // The server lets go of the segment; the memory stays ours.
  void Orphan() {
    if (display_ && attached_) XShmDetach(display_, &info_);
    display_ = nullptr;
  }

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

SharedSegment* FindShared(Display* display, const uint8_t* bits) {
  if (!g_pool || !bits) return nullptr;
  for (SharedSegment* s : g_pool->live) {
    if (s->Owner() == display && s->Bits() == bits) return s;
  }
  return nullptr;
}

// A segment for a width x height buffer, attached by the server; null when
// none can be made (after a refused attach, pool.active is off).
std::unique_ptr<PixelMemory> MakeSegment(SharedPool& pool, int32_t width, int32_t height) {
  Display* d = pool.display;
  const int screen = DefaultScreen(d);
  auto seg = std::make_unique<SharedSegment>(d);
  XShmSegmentInfo& info = seg->Info();
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                                  ZPixmap, nullptr, &info, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height));
  if (!image) return nullptr;
  seg->Adopt(image);
  if (image->bits_per_pixel != 32 || image->bytes_per_line != 4 * width) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) return nullptr;
  void* addr = shmat(info.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  info.shmaddr = static_cast<char*>(addr);
  info.readOnly = False;
  image->data = info.shmaddr;
  bool attached = false;
  {
    const int shmid = info.shmid;
    if (pool.denySegmentToServer) info.shmid = -1;
    ErrorTrap trap(d);
    const Status ok = XShmAttach(d, &info);
    XSync(d, False);
    attached = ok && !trap.Failed();
    info.shmid = shmid;
  }
  // Marked for removal at once: the kernel frees it with the last detach,
  // also when this process dies without cleaning up.
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    // The server cannot map our memory (another machine): no more tries.
    pool.active = false;
    return nullptr;
  }
  seg->Attached();
  pool.live.push_back(seg.get());
  return seg;
}

std::unique_ptr<PixelMemory> MakeShared(int32_t width, int32_t height) {
  if (g_pool && g_pool->active) {
    if (auto memory = MakeSegment(*g_pool, width, height)) return memory;
  }
  return HeapPixelMemory(width, height);
}

// The server has answered a request made after every put so far.
void PutsTaken(Display* display) {
  if (g_pool && g_pool->display == display) g_pool->putPending = false;
}

// Waits until the server has taken every put so far.
void SettlePuts(Display* display) {
  if (g_pool && g_pool->display == display && g_pool->putPending) {
    XSync(display, False);
    g_pool->putPending = false;
  }
}

using SharedCursorImage = std::shared_ptr<const XFixesCursorImage>;

// One image may serve many frames (see X11Pixels::CurrentCursor).
class X11Cursor final : public CursorImage {
 public:
  explicit X11Cursor(SharedCursorImage image) : image_(std::move(image)) {}

  TPoint Hotspot() const override { return {image_->xhot, image_->yhot}; }

  void Draw(TDIB& target, int32_t left, int32_t top) override {
    const int64_t w = image_->width, h = image_->height;
    const int64_t x0 = std::max<int64_t>(0, -static_cast<int64_t>(left));
    const int64_t y0 = std::max<int64_t>(0, -static_cast<int64_t>(top));
    const int64_t x1 = std::min<int64_t>(w, static_cast<int64_t>(target.Width()) - left);
    const int64_t y1 = std::min<int64_t>(h, static_cast<int64_t>(target.Height()) - top);
    for (int64_t y = y0; y < y1; ++y) {
      uint32_t* row = target.Row(static_cast<int32_t>(top + y)) + left;
      // XFixes hands each ARGB pixel in an unsigned long, 8 bytes on LP64.
      const unsigned long* src = image_->pixels + y * w;
      for (int64_t x = x0; x < x1; ++x) {
        const uint32_t s = static_cast<uint32_t>(src[x]);
        if (s != 0) row[x] = BlendPremultiplied(s, row[x]);
      }
    }
  }

 private:
  SharedCursorImage image_;
};

}  // namespace

uint32_t BlendPremultiplied(uint32_t src, uint32_t dst) {
  const uint32_t keep = 255u - (src >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t t = ((dst >> shift) & 0xFFu) * keep + 128u;
    // (t + t / 256) / 256 is t / 255 rounded to nearest for t up to 255 * 255.
    const uint32_t v = ((src >> shift) & 0xFFu) + ((t + (t >> 8)) >> 8);
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

struct X11Pixels::State {
  Display* display = nullptr;
  ::Window root = 0;
  Options options;
  Visual* visual = nullptr;
  int depth = 0;
  bool readable = false;  // a visual whose pixels are our words
  bool shm = false;
  bool fixes = false;
  bool monitors = false;  // RandR 1.5
  std::string lastError;

  // The shared segment and its image header, sized for the last target.
  XShmSegmentInfo segment{};
  XImage* shmImage = nullptr;
  int32_t segmentW = 0, segmentH = 0;
  // The cursor as last fetched. While the server sends no notification of
  // another one (selected on the root: cursorNotify), every frame reuses it.
  SharedCursorImage cursor;
  bool cursorNotify = false;
  int fixesEvent = 0;  // the extension's first event code
  int64_t cursorFetches = 0;
  // The root's size as last asked for, to tell which captures cross its edge
  // without asking every frame; 0 x 0 until asked.
  TSize knownRoot;

  void Fail(const char* message) { lastError = message; }

  TSize RootSize() {
    ::Window r = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, d = 0;
    if (XGetGeometry(display, root, &r, &x, &y, &w, &h, &border, &d)) {
      return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
    }
    const int screen = DefaultScreen(display);
    return {DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }

  void DropSegment() {
    if (!shmImage) return;
    XShmDetach(display, &segment);
    XFlush(display);
    shmdt(segment.shmaddr);
    shmImage->data = nullptr;
    XDestroyImage(shmImage);
    shmImage = nullptr;
    segment = {};
    segmentW = segmentH = 0;
  }

  // Turns shared memory off for good with one message.
  void GiveUpShm(const char* message) {
    DropSegment();
    shm = false;
    Fail(message);
  }

  bool EnsureSegment(int32_t w, int32_t h) {
    if (shmImage && segmentW == w && segmentH == h) return true;
    DropSegment();
    // The image keeps a pointer to the segment record (obdata): it must be
    // the member, not a copy.
    XShmSegmentInfo& info = segment;
    info = {};
    XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap,
                                    nullptr, &info, static_cast<unsigned>(w),
                                    static_cast<unsigned>(h));
    if (!image) {
      GiveUpShm("X11: shared memory image could not be made");
      return false;
    }
    if (image->bits_per_pixel != 32 || image->bytes_per_line != 4 * w) {
      XDestroyImage(image);
      GiveUpShm("X11: shared memory image has an unexpected layout");
      return false;
    }
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info.shmid < 0) {
      XDestroyImage(image);
      GiveUpShm("X11: shared memory segment could not be created");
      return false;
    }
    void* addr = shmat(info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(info.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      GiveUpShm("X11: shared memory segment could not be mapped");
      return false;
    }
    info.shmaddr = static_cast<char*>(addr);
    info.readOnly = False;
    image->data = info.shmaddr;
    bool attached = false;
    {
      const int shmid = info.shmid;
      if (options.denySegmentToServer) info.shmid = -1;
      ErrorTrap trap(display);
      const Status ok = XShmAttach(display, &info);
      XSync(display, False);
      attached = ok && !trap.Failed();
      info.shmid = shmid;
    }
    // Marked for removal at once: the kernel frees it with the last detach,
    // also when this process dies without cleaning up.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (!attached) {
      shmdt(addr);
      image->data = nullptr;
      XDestroyImage(image);
      info = {};
      GiveUpShm("X11: shared memory segment could not be attached");
      return false;
    }
    shmImage = image;
    segmentW = w;
    segmentH = h;
    return true;
  }
};

X11Pixels::X11Pixels(Display* display) : X11Pixels(display, Options{}) {}

X11Pixels::X11Pixels(Display* display, Options options) : s_(std::make_unique<State>()) {
  if (!display) throw std::invalid_argument("X11: no display connection");
  State& s = *s_;
  s.display = display;
  s.options = options;
  const int screen = DefaultScreen(display);
  s.root = RootWindow(display, screen);
  s.visual = DefaultVisual(display, screen);
  s.depth = DefaultDepth(display, screen);

  // Only the layout the capture buffer uses can be copied without converting.
  s.readable = WordPixels(display);

  s.shm = options.sharedMemory && XShmQueryExtension(display);

  int event = 0, error = 0;
  if (XFixesQueryExtension(display, &event, &error)) {
    // The server takes no other XFixes request before the version is agreed.
    int major = 0, minor = 0;
    s.fixes = XFixesQueryVersion(display, &major, &minor) && major >= 1;
    if (s.fixes) {
      // Selected before the first fetch, so that no change goes unreported.
      ErrorTrap trap(display);
      XFixesSelectCursorInput(display, s.root, XFixesDisplayCursorNotifyMask);
      XSync(display, False);
      s.cursorNotify = !trap.Failed();
      s.fixesEvent = event;
    }
  }
  // Asked by name first: libXrandr leaks its per-display record when it
  // finds the extension missing.
  int opcode = 0;
  if (XQueryExtension(display, RANDR_NAME, &opcode, &event, &error) &&
      XRRQueryExtension(display, &event, &error)) {
    int major = 0, minor = 0;
    s.monitors = XRRQueryVersion(display, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 5));
  }
}

X11Pixels::~X11Pixels() { s_->DropSegment(); }

TSize X11Pixels::ScreenSize() {
  State& s = *s_;
  if (s.monitors) {
    // One round trip; the monitor list marks the one that holds the primary
    // output, with its CRTC's geometry. None is marked when no primary is set.
    TSize found;
    {
      ErrorTrap trap(s.display);
      int count = 0;
      if (XRRMonitorInfo* list = XRRGetMonitors(s.display, s.root, True, &count)) {
        for (int i = 0; i < count; ++i) {
          if (list[i].primary) found = {list[i].width, list[i].height};
        }
        XRRFreeMonitors(list);
      }
    }
    if (found.Width > 0 && found.Height > 0) return found;
  }
  return s.RootSize();
}

bool X11Pixels::CopyScreen(TDIB& target, int32_t left, int32_t top) {
  State& s = *s_;
  // The tick rewrites its buffers after this call: what was put must be taken.
  if (target.Empty()) {
    SettlePuts(s.display);
    return true;
  }
  if (!s.readable) {
    SettlePuts(s.display);
    s.Fail("X11: only 24- and 32-bit true-colour screens can be read");
    return false;
  }
  const int64_t w = target.Width(), h = target.Height();
  // A target in a segment of its own: the server writes its rows in place.
  // Most rectangles lie on the root, so its size is not asked for every frame;
  // when it has changed, the server refuses a rectangle that now crosses the
  // edge, and the copy goes the clipped way below.
  SharedSegment* own = s.shm ? FindShared(s.display, target.PixelBlock()) : nullptr;
  const bool onKnownRoot = s.knownRoot.Width == 0 ||
                           (left + w <= s.knownRoot.Width && top + h <= s.knownRoot.Height);
  if (own && left >= 0 && top >= 0 && onKnownRoot) {
    bool ok = false;
    {
      ErrorTrap trap(s.display);
      ok = XShmGetImage(s.display, s.root, own->Image(), static_cast<int>(left), static_cast<int>(top),
                        AllPlanes) &&
           !trap.Failed();
    }
    // Replied to, so every earlier put has been taken.
    PutsTaken(s.display);
    if (ok) {
      auto* word = reinterpret_cast<uint32_t*>(target.PixelBlock());
      const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
      for (size_t i = 0; i < count; ++i) word[i] &= kColourBits;
      return true;
    }
  }

  const TSize root = s.RootSize();
  s.knownRoot = root;
  // The server refuses a request that crosses the root's edge: ask for the
  // part inside and zero the rest.
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(left + w, root.Width);
  const int64_t y1 = std::min<int64_t>(top + h, root.Height);
  if (x1 <= x0 || y1 <= y0) {
    SettlePuts(s.display);
    std::memset(target.PixelBlock(), 0, static_cast<size_t>(target.BlockSize()));
    return true;
  }
  const unsigned cw = static_cast<unsigned>(x1 - x0), ch = static_cast<unsigned>(y1 - y0);

  const int64_t from = x0 - left, to = x1 - left;  // columns of the target that lie on the root

  if (own) {
    // The clipped rows land packed at the start of the target's own segment
    // and are then moved to their places, the last row first, so that none is
    // overwritten before it has moved.
    XImage* image = own->Image();
    image->width = static_cast<int>(cw);
    image->height = static_cast<int>(ch);
    bool ok = false;
    {
      ErrorTrap trap(s.display);
      ok = XShmGetImage(s.display, s.root, image, static_cast<int>(x0), static_cast<int>(y0), AllPlanes) &&
           !trap.Failed();
    }
    image->width = static_cast<int>(w);
    image->height = static_cast<int>(h);
    PutsTaken(s.display);
    if (ok) {
      uint8_t* base = target.PixelBlock();
      const int64_t first = y0 - top;
      for (int64_t r = static_cast<int64_t>(ch) - 1; r >= 0; --r) {
        uint32_t* row = target.Row(static_cast<int32_t>(first + r));
        std::memmove(row + from, base + static_cast<size_t>(r) * 4 * cw, 4 * static_cast<size_t>(cw));
      }
      for (int64_t y = 0; y < h; ++y) {
        uint32_t* row = target.Row(static_cast<int32_t>(y));
        if (y < first || y >= first + ch) {
          std::fill(row, row + w, 0u);
          continue;
        }
        std::fill(row, row + from, 0u);
        for (int64_t x = from; x < to; ++x) row[x] &= kColourBits;
        std::fill(row + to, row + w, 0u);
      }
      return true;
    }
  }

  const char* pixels = nullptr;
  size_t stride = 0;
  XImage* plain = nullptr;
  if (s.shm && s.EnsureSegment(target.Width(), target.Height())) {
    // The server writes the clipped rows packed, at the clipped width.
    s.shmImage->width = static_cast<int>(cw);
    s.shmImage->height = static_cast<int>(ch);
    s.shmImage->bytes_per_line = static_cast<int>(4 * cw);
    bool ok = false;
    {
      ErrorTrap trap(s.display);
      ok = XShmGetImage(s.display, s.root, s.shmImage, static_cast<int>(x0), static_cast<int>(y0),
                        AllPlanes) &&
           !trap.Failed();
    }
    PutsTaken(s.display);
    if (ok) {
      pixels = s.shmImage->data;
      stride = 4 * cw;
    }
  }
  if (!pixels) {
    {
      ErrorTrap trap(s.display);
      plain = XGetImage(s.display, s.root, static_cast<int>(x0), static_cast<int>(y0), cw, ch,
                        AllPlanes, ZPixmap);
      if (plain && trap.Failed()) {
        XDestroyImage(plain);
        plain = nullptr;
      }
    }
    PutsTaken(s.display);
    if (!plain || plain->bits_per_pixel != 32 || plain->byte_order != LSBFirst) {
      if (plain) XDestroyImage(plain);
      s.Fail("X11: the screen could not be read");
      return false;
    }
    // The shared copy failed where the plain one works: the segment is no good.
    if (s.shm && s.shmImage) s.GiveUpShm("X11: shared memory screen copy failed");
    pixels = plain->data;
    stride = static_cast<size_t>(plain->bytes_per_line);
  }

  for (int64_t y = 0; y < h; ++y) {
    uint32_t* row = target.Row(static_cast<int32_t>(y));
    const int64_t sy = top + y;
    if (sy < y0 || sy >= y1) {
      std::fill(row, row + w, 0u);
      continue;
    }
    std::fill(row, row + from, 0u);
    const char* line = pixels + static_cast<size_t>(sy - y0) * stride;
    for (int64_t x = from; x < to; ++x) {
      uint32_t word;
      std::memcpy(&word, line + 4 * (x - from), 4);
      row[x] = word & kColourBits;
    }
    std::fill(row + to, row + w, 0u);
  }
  if (plain) XDestroyImage(plain);
  return true;
}

bool X11Pixels::CursorPos(TPoint& pos) {
  State& s = *s_;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(s.display, s.root, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
    return false;
  }
  pos = {rootX, rootY};
  return true;
}

std::unique_ptr<CursorImage> X11Pixels::CurrentCursor() {
  State& s = *s_;
  if (!s.fixes) return nullptr;
  // The server sends a notification the moment the cursor changes, so one
  // sent before the tick's screen copy was answered is queued by now: the
  // image is fetched again only when one names another cursor.
  bool changed = !s.cursor || !s.cursorNotify;
  XEvent e;
  while (s.cursorNotify && XCheckTypedEvent(s.display, s.fixesEvent + XFixesCursorNotify, &e)) {
    const auto& notify = reinterpret_cast<const XFixesCursorNotifyEvent&>(e);
    if (!s.cursor || notify.cursor_serial != s.cursor->cursor_serial) changed = true;
  }
  if (!changed) return std::make_unique<X11Cursor>(s.cursor);
  XFixesCursorImage* image = nullptr;
  {
    ErrorTrap trap(s.display);
    image = XFixesGetCursorImage(s.display);
    if (image && trap.Failed()) {
      XFree(image);
      image = nullptr;
    }
  }
  ++s.cursorFetches;
  s.cursor.reset();
  if (!image) return nullptr;
  s.cursor = SharedCursorImage(image, [](const XFixesCursorImage* i) { XFree(const_cast<XFixesCursorImage*>(i)); });
  return std::make_unique<X11Cursor>(s.cursor);
}

int64_t X11Pixels::CursorFetches() const { return s_->cursorFetches; }

uint32_t X11Pixels::TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

X11SharedBuffers::X11SharedBuffers(Display* display) : X11SharedBuffers(display, Options{}) {}

X11SharedBuffers::X11SharedBuffers(Display* display, Options options) {
  if (!display) throw std::invalid_argument("X11: no display connection");
  if (g_pool) throw std::logic_error("X11: shared buffers are in use already");
  auto pool = std::make_unique<SharedPool>();
  pool->display = display;
  pool->denySegmentToServer = options.denySegmentToServer;
  pool->active = XShmQueryExtension(display) && WordPixels(display);
  g_pool = pool.release();
  if (g_pool->active) SetPixelMemoryFactory(&MakeShared);
}

X11SharedBuffers::~X11SharedBuffers() {
  SetPixelMemoryFactory(nullptr);
  SharedPool* pool = g_pool;
  g_pool = nullptr;
  for (SharedSegment* seg : pool->live) seg->Orphan();
  if (!pool->live.empty() || pool->putPending) XSync(pool->display, False);
  delete pool;
}

bool X11SharedBuffers::Active() const { return g_pool && g_pool->active; }

int X11SharedBuffers::Segments() const { return g_pool ? static_cast<int>(g_pool->live.size()) : 0; }

bool X11SharedBuffers::Shared(const TDIB& buffer) {
  return g_pool && FindShared(g_pool->display, buffer.PixelBlock()) != nullptr;
}

X11WindowPainter::X11WindowPainter(Display* display, unsigned long window)
    : display_(display), window_(window) {}

X11WindowPainter::~X11WindowPainter() {
  if (gc_) {
    XFreeGC(display_, static_cast<GC>(gc_));
    XFlush(display_);
  }
}

unsigned long X11WindowPainter::WindowId() const { return window_; }

bool X11WindowPainter::Prepare() {
  // Only a window of the screen's own visual takes the segment's pixels as they are.
  XWindowAttributes a{};
  {
    ErrorTrap trap(display_);
    if (!XGetWindowAttributes(display_, window_, &a) || trap.Failed()) return false;
  }
  const int screen = DefaultScreen(display_);
  if (a.visual != DefaultVisual(display_, screen) || a.depth != DefaultDepth(display_, screen)) {
    tries_ = kTries;
    return false;
  }
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
  return gc_ != nullptr;
}

bool X11WindowPainter::Paint(const TDIB& buffer, int32_t x, int32_t y, TSize client) {
  if (!display_ || !window_ || (!proven_ && tries_ >= kTries)) return false;
  SharedSegment* seg = FindShared(display_, buffer.PixelBlock());
  if (!seg) return false;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + buffer.Width(), client.Width);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + buffer.Height(), client.Height);
  if (x1 <= x0 || y1 <= y0) return true;
  const auto put = [&] {
    return XShmPutImage(display_, window_, static_cast<GC>(gc_), seg->Image(), static_cast<int>(x0 - x),
                        static_cast<int>(y0 - y), static_cast<int>(x0), static_cast<int>(y0),
                        static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), False);
  };
  if (!proven_) {
    // Until one put has gone through, each is checked: the window may not have
    // reached the server yet over the toolkit's connection. Its kind does not
    // change after that.
    ++tries_;
    if (!gc_ && !Prepare()) return false;
    bool ok = false;
    {
      ErrorTrap trap(display_);
      ok = put() && (XSync(display_, False), !trap.Failed());
    }
    PutsTaken(display_);
    if (!ok) return false;
    proven_ = true;
    return true;
  }
  put();
  XFlush(display_);
  if (g_pool && g_pool->display == display_) g_pool->putPending = true;
  return true;
}

Display* OpenConnectionLike(Display* display) {
  if (!display) return nullptr;
  return XOpenDisplay(DisplayString(display));
}

void CloseConnection(Display* display) {
  if (display) XCloseDisplay(display);
}

const std::string& X11Pixels::LastError() const { return s_->lastError; }

bool X11Pixels::UsingSharedMemory() const { return s_->shm; }

int X11Pixels::SegmentsAttached() const { return s_->shmImage ? 1 : 0; }

}  // namespace vizo::platform
