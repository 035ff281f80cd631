// MIT-SHM segments: the one sequence that creates, maps and attaches one.
#include "platform/x11/x11_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstddef>

#include "platform/x11/x11_error_trap.h"

namespace vizo::platform::x11 {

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

const char* Describe(SegmentFailure failure) {
  switch (failure) {
    case SegmentFailure::Ok:
      break;
    case SegmentFailure::Image:
      return "X11: shared memory image could not be made";
    case SegmentFailure::Layout:
      return "X11: shared memory image has an unexpected layout";
    case SegmentFailure::Create:
      return "X11: shared memory segment could not be created";
    case SegmentFailure::Map:
      return "X11: shared memory segment could not be mapped";
    case SegmentFailure::Attach:
      return "X11: shared memory segment could not be attached";
  }
  return "";
}

Segment::Segment(Display* display, int32_t width, int32_t height)
    : display_(display), width_(width), height_(height) {
  info_.shmid = -1;
}

Segment::~Segment() {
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

void Segment::Orphan() {
  if (display_ && attached_) XShmDetach(display_, &info_);
  display_ = nullptr;
}

std::unique_ptr<Segment> MakeAttachedSegment(Display* display, int32_t width, int32_t height,
                                             bool denyToServer, SegmentFailure& why) {
  why = SegmentFailure::Ok;
  const int screen = DefaultScreen(display);
  std::unique_ptr<Segment> seg(new Segment(display, width, height));
  XShmSegmentInfo& info = seg->info_;
  seg->image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                                static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XImage* image = seg->image_;
  if (!image) {
    why = SegmentFailure::Image;
    return nullptr;
  }
  if (image->bits_per_pixel != 32 || image->bytes_per_line != 4 * width) {
    why = SegmentFailure::Layout;
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    why = SegmentFailure::Create;
    return nullptr;
  }
  void* addr = shmat(info.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    why = SegmentFailure::Map;
    return nullptr;
  }
  info.shmaddr = static_cast<char*>(addr);
  info.readOnly = False;
  image->data = info.shmaddr;
  bool attached = false;
  {
    const int shmid = info.shmid;
    if (denyToServer) info.shmid = -1;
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
    why = SegmentFailure::Attach;
    return nullptr;
  }
  seg->attached_ = true;
  return seg;
}

}  // namespace vizo::platform::x11
