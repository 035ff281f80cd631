// The monitor's PipeWire stream: PipeWireStream.
#include "platform/wayland/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace vizo::platform::wayland {
namespace {

// The cursor metadata's size for a bitmap of w x h pixels.
constexpr int CursorMetaSize(int w, int h) {
  // Both fixed headers come first, then four bytes per pixel: a 64 x 64 cursor adds 16384 bytes to
  // them.
  return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + w * h * 4;
}

// The steady clock does not jump when the wall clock is set, so differences between two of these
// times stay meaningful.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Both listeners get this object's address as their callback data, so it must not move while they
// are hooked up. Connect fills the setup fields in order and the destructor tests each one, so a
// half-built state can be torn down at any step.
struct PipeWireStream::State {
  Options options;
  bool initialized = false;
  pw_loop* loop = nullptr;
  bool entered = false;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreHook{};
  spa_hook streamHook{};
  // Set at the first streaming state and not cleared again; it tells a stream that ended from one
  // that has not started yet.
  bool streaming = false;

  int32_t width = 0;
  int32_t height = 0;
  pw_buffer* held = nullptr;  // the buffer of frame, kept from the producer
  // Set and cleared together with held, because the view is only good while that buffer is kept.
  std::optional<FrameView> frame;
  std::optional<TPoint> pointer;
  std::optional<CursorBitmap> cursor;
  std::string failure;
  Counts counts;

  // The first failure is kept, since later ones are often just its consequences. Nothing clears
  // it, so a failed stream stays failed.
  void Fail(std::string why) {
    if (failure.empty()) failure = std::move(why);
  }

  // Takes the format the two sides settled on, stores its size and answers with the buffers and
  // metadata wanted. It runs again whenever a new format is set.
  void Negotiated(const spa_pod* param) {
    spa_video_info_raw info{};
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0) {
      Fail("PipeWire: the screen cast offers no picture format Vizo reads");
      return;
    }
    // Both formats store blue first, then green and red, and differ only in whether the fourth
    // byte is alpha or padding.
    if (info.format != SPA_VIDEO_FORMAT_BGRx && info.format != SPA_VIDEO_FORMAT_BGRA) {
      Fail("PipeWire: the screen cast offers no picture format Vizo reads");
      return;
    }
    // Process hands this size to ReadBuffer with every buffer, so it has to be known before the
    // first one comes.
    width = static_cast<int32_t>(info.size.width);
    height = static_cast<int32_t>(info.size.height);
    // Shared memory only: a DMA-BUF would need a GPU mapping Vizo does not make.
    uint8_t bytes[1024];
    // The builder writes the objects into bytes and params points to them there, so the array must
    // outlive the update call below.
    spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    const spa_pod* params[3];
    uint32_t n = 0;
    // Four buffers are preferred and 2 to 16 accepted. One is held here between pictures, so even
    // with the minimum of two the producer has one left to fill. The data types are a bit mask,
    // hence the shifts.
    params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    if (options.cursorMeta) {
      // A range: a producer that cannot meet one fixed size sends no cursor at all.
      params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
          SPA_PARAM_META_size,
          SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(64, 64), CursorMetaSize(1, 1),
                                   CursorMetaSize(kMaxCursorSide, kMaxCursorSide))));
    }
    pw_stream_update_params(stream, params, n);
  }

  // Drains the whole queue, oldest buffer first, so the newest picture, pointer and cursor win.
  // Take a picture A, a pointer-only B and a picture C: A is held, B goes straight back, then A
  // goes back and C is held, which counts two frames and one pointer-only buffer.
  void Process() {
    const int64_t now = NowNs();
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream)) {
      BufferContent c = ReadBuffer(*b->buffer, width, height);
      if (c.Pointer) {
        pointer = c.Pointer;
        counts.lastPointerNs = now;
      }
      // Any other shape value leaves the last image in place, so a pointer that merely moves keeps
      // its cursor.
      if (c.Shape == CursorShape::Hidden) cursor.reset();
      if (c.Shape == CursorShape::New) cursor = std::move(c.Bitmap);
      if (c.Frame) {
        // The older picture's buffer goes back only now that a newer one replaces it; each
        // dequeued buffer must be queued again or the producer runs out of them.
        if (held) pw_stream_queue_buffer(stream, held);
        held = b;
        frame = c.Frame;
        ++counts.frames;
        counts.lastFrameNs = now;
      } else {
        // A buffer with neither picture nor pointer is given back uncounted. The held picture
        // stays valid.
        if (c.Pointer) ++counts.pointerOnly;
        pw_stream_queue_buffer(stream, b);
      }
    }
  }
};

namespace {

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto* s = static_cast<PipeWireStream::State*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    // The error text may be null, and building a string from null is not allowed.
    s->Fail(std::string("PipeWire: the screen cast stream failed") + (error ? std::string(" (") + error + ")" : ""));
  } else if (state == PW_STREAM_STATE_STREAMING) {
    s->streaming = true;
  } else if (state == PW_STREAM_STATE_UNCONNECTED && s->streaming) {
    // Being unconnected counts as a failure only after streaming has begun; before that it is
    // merely the initial state.
    s->Fail("PipeWire: the screen cast stream was ended");
  }
}

void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  // A null param means the format was cleared; there is nothing to answer then, and the old size
  // stays.
  if (id == SPA_PARAM_Format && param) static_cast<PipeWireStream::State*>(data)->Negotiated(param);
}

// The buffer's memory goes away after this call, so a view into it must be dropped, and the
// destructor must not queue it later. Frame() is then empty until the next picture, while the
// frame count keeps its value.
void OnRemoveBuffer(void* data, pw_buffer* buffer) {
  auto* s = static_cast<PipeWireStream::State*>(data);
  if (s->held == buffer) {
    s->held = nullptr;
    s->frame.reset();
  }
}

void OnProcess(void* data) { static_cast<PipeWireStream::State*>(data)->Process(); }

void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
  auto* s = static_cast<PipeWireStream::State*>(data);
  // Only an error on the core object itself is taken as the end of the connection; errors on other
  // objects are passed over here.
  if (id == PW_ID_CORE) {
    s->Fail(std::string("PipeWire: ") + (message && *message ? message : spa_strerror(res)));
  }
}

// The table starts zeroed and PipeWire skips null entries, so only the events handled here need
// setting.
pw_stream_events StreamEvents() {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.state_changed = OnStateChanged;
  e.param_changed = OnParamChanged;
  e.remove_buffer = OnRemoveBuffer;
  e.process = OnProcess;
  return e;
}

pw_core_events CoreEvents() {
  pw_core_events e{};
  e.version = PW_VERSION_CORE_EVENTS;
  e.error = OnCoreError;
  return e;
}

// The listeners keep a pointer to these tables rather than a copy, so they must live as long as
// any stream does.
const pw_stream_events kStreamEvents = StreamEvents();
const pw_core_events kCoreEvents = CoreEvents();

}  // namespace

PipeWireStream::PipeWireStream() : s_(std::make_unique<State>()) {}

// Takes things down in the reverse order of Connect, since each object depends on the one made
// before it. The held buffer goes back while the stream still exists, and each hook is removed
// before its object goes, so that teardown does not call back into the state.
PipeWireStream::~PipeWireStream() {
  if (s_->stream) {
    if (s_->held) pw_stream_queue_buffer(s_->stream, s_->held);
    spa_hook_remove(&s_->streamHook);
    pw_stream_destroy(s_->stream);
  }
  if (s_->core) {
    spa_hook_remove(&s_->coreHook);
    pw_core_disconnect(s_->core);
  }
  if (s_->context) pw_context_destroy(s_->context);
  if (s_->loop) {
    if (s_->entered) pw_loop_leave(s_->loop);
    pw_loop_destroy(s_->loop);
  }
  if (s_->initialized) pw_deinit();
}

// Every early return destroys p, whose destructor undoes the steps done so far. The descriptor is
// not part of that: until the context takes it over, each failing branch has to close it by hand.
std::unique_ptr<PipeWireStream> PipeWireStream::Connect(int fd, uint32_t node, Options options,
                                                        std::string& error) {
  std::unique_ptr<PipeWireStream> p(new PipeWireStream());
  State& s = *p->s_;
  s.options = options;
  pw_init(nullptr, nullptr);
  s.initialized = true;
  s.loop = pw_loop_new(nullptr);
  if (!s.loop) {
    if (fd >= 0) ::close(fd);
    error = "PipeWire: no event loop";
    return nullptr;
  }
  // The loop must be entered before it is iterated, and by the thread that will iterate it.
  pw_loop_enter(s.loop);
  s.entered = true;
  s.context = pw_context_new(s.loop, nullptr, 0);
  if (!s.context) {
    if (fd >= 0) ::close(fd);
    error = "PipeWire: no context";
    return nullptr;
  }
  // pw_context_connect_fd owns the descriptor from here on, also on failure.
  s.core = fd >= 0 ? pw_context_connect_fd(s.context, fd, nullptr, 0) : pw_context_connect(s.context, nullptr, 0);
  if (!s.core) {
    error = "PipeWire: the screen cast's remote cannot be reached";
    return nullptr;
  }
  // The callback data is the State, not the PipeWireStream; the callbacks cast it back to exactly
  // that type.
  pw_core_add_listener(s.core, &s.coreHook, &kCoreEvents, &s);
  s.stream = pw_stream_new(s.core, "Vizo",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!s.stream) {
    error = "PipeWire: no stream";
    return nullptr;
  }
  pw_stream_add_listener(s.stream, &s.streamHook, &kStreamEvents, &s);

  uint8_t bytes[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
  // In a range the first value is the preferred one and the other two are the limits, so any size
  // from 1 x 1 to 16384 x 16384 can be agreed on.
  spa_rectangle size = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1),
                maxSize = SPA_RECTANGLE(16384, 16384);
  spa_fraction rate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1);
  // The first entry of an enum choice is its default, so BGRx appears twice and the count of 3
  // covers the default plus two alternatives.
  const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &rate, &maxRate)))};
  // Success only means that connecting has begun. The format and the pictures arrive through the
  // callbacks once the loop is iterated, which is what WaitForPicture does. MAP_BUFFERS has
  // PipeWire map the shared memory.
  const int r = pw_stream_connect(s.stream, PW_DIRECTION_INPUT, node,
                                  static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                  params, 1);
  if (r < 0) {
    error = std::string("PipeWire: the screen cast stream cannot be connected (") + spa_strerror(r) + ")";
    return nullptr;
  }
  return p;
}

int PipeWireStream::Fd() const { return pw_loop_get_fd(s_->loop); }

// The timeout of 0 makes this return at once. The callbacks run inside the call, so the frame and
// cursor read earlier may be replaced by it.
void PipeWireStream::Dispatch() { pw_loop_iterate(s_->loop, 0); }

bool PipeWireStream::WaitForPicture(int timeoutMs, std::string& error) {
  // The deadline is fixed once, so events that bring no picture do not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (s_->counts.frames == 0 && s_->failure.empty()) {
    // The cast cuts to whole milliseconds, so less than one millisecond left counts as run out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "PipeWire: the screen cast sent no picture within " + std::to_string(timeoutMs / 1000) + " s";
      return false;
    }
    pw_loop_iterate(s_->loop, static_cast<int>(left.count()));
  }
  // Tested even when a picture has come: a failure in the same round wins.
  if (!s_->failure.empty()) {
    error = s_->failure;
    return false;
  }
  return true;
}

TSize PipeWireStream::Size() const { return {s_->width, s_->height}; }
const std::optional<FrameView>& PipeWireStream::Frame() const { return s_->frame; }
const std::optional<TPoint>& PipeWireStream::Pointer() const { return s_->pointer; }
// Points into the state, so it must not be kept across a Dispatch, which may replace or clear the
// image.
const CursorBitmap* PipeWireStream::Cursor() const { return s_->cursor ? &*s_->cursor : nullptr; }
const std::string& PipeWireStream::Failure() const { return s_->failure; }
const PipeWireStream::Counts& PipeWireStream::Stats() const { return s_->counts; }

}  // namespace vizo::platform::wayland
