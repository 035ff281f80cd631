/*
 * Drives a headless mutter over D-Bus and reads its screen back over PipeWire. The constructor
 * opens a remote-desktop session, ties a screen cast to it by session id, records the monitor and
 * waits for the signal that brings the PipeWire node. Pointer and key calls then go to that
 * session, while Pump and Grab serve the long-lived stream. CursorNow runs a second, short-lived
 * cast and borrows node_ for it, since both casts announce themselves through the same slot. A
 * failed step leaves its text in problem_.
 */
#include "wayland/mutter_remote.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include "image/Dib.h"

namespace vizo::wayland_e2e {
namespace {

const QString kRemote = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kCast = QStringLiteral("org.gnome.Mutter.ScreenCast");

// Blocks for at most 10 seconds. A timeout comes back as an error message, which Ok turns into
// text. No events are processed meanwhile, so signals reach their slots only once an event loop
// runs.
QDBusMessage Call(QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                  const QString& method, const QVariantList& args = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
  m.setArguments(args);
  return bus.call(m, QDBus::Block, 10000);
}

// Writes problem only on failure, so a later success does not clear an earlier message.
bool Ok(const QDBusMessage& reply, std::string& problem, const char* what) {
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  problem = std::string(what) + ": " + reply.errorMessage().toStdString();
  return false;
}

}  // namespace

MutterRemote::MutterRemote(const std::string& busAddress)
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("vizo-test-remote"))) {
  if (!bus_.isConnected()) {
    problem_ = "the session bus cannot be reached";
    return;
  }
  auto r = Call(bus_, kRemote, "/org/gnome/Mutter/RemoteDesktop", kRemote, "CreateSession");
  if (!Ok(r, problem_, "RemoteDesktop.CreateSession")) return;
  session_ = r.arguments().at(0).value<QDBusObjectPath>().path();
  // The id is a property of the session object; Get wraps it in a variant, hence the double
  // unwrapping below.
  r = Call(bus_, kRemote, session_, "org.freedesktop.DBus.Properties", "Get",
           {kRemote + ".Session", QStringLiteral("SessionId")});
  if (!Ok(r, problem_, "SessionId")) return;
  const QString id = r.arguments().at(0).value<QDBusVariant>().variant().toString();
  // The id joins this cast to the remote session, so starting that session below starts the cast
  // too. CursorNow passes an empty map instead and has to start its cast itself.
  r = Call(bus_, kCast, "/org/gnome/Mutter/ScreenCast", kCast, "CreateSession",
           {QVariantMap{{QStringLiteral("remote-desktop-session-id"), id}}});
  if (!Ok(r, problem_, "ScreenCast.CreateSession")) return;
  const QString cast = r.arguments().at(0).value<QDBusObjectPath>().path();
  // Cursor mode 0: the picture without the pointer.
  r = Call(bus_, kCast, cast, kCast + ".Session", "RecordMonitor",
           {QString(), QVariantMap{{QStringLiteral("cursor-mode"), 0u}}});
  if (!Ok(r, problem_, "RecordMonitor")) return;
  stream_path_ = r.arguments().at(0).value<QDBusObjectPath>().path();
  // Connected before Start, because the announcement follows Start and could otherwise be missed.
  bus_.connect(kCast, stream_path_, kCast + ".Stream", QStringLiteral("PipeWireStreamAdded"), this,
               SLOT(StreamAdded(uint)));
  r = Call(bus_, kRemote, session_, kRemote + ".Session", "Start");
  if (!Ok(r, problem_, "RemoteDesktop.Start")) return;
  const QDeadlineTimer deadline(10000);
  // StreamAdded is delivered by the event loop, so the wait runs one in turns of 20 ms and looks
  // at node_ after each.
  while (!node_ && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!node_) {
    problem_ = "the compositor's screen cast announced no stream";
    return;
  }
  std::string error;
  stream_ = platform::wayland::PipeWireStream::Connect(-1, *node_, {false}, error);
  // A stream that connected but gave no picture stays in stream_; Problem(), not Stream(), tells
  // whether the setup succeeded.
  if (!stream_ || !stream_->WaitForPicture(10000, error)) problem_ = "the test's own screen cast: " + error;
}

MutterRemote::~MutterRemote() {
  // The reader goes before the session that feeds it is stopped.
  stream_.reset();
  if (!session_.isEmpty() && bus_.isConnected()) Call(bus_, kRemote, session_, kRemote + ".Session", "Stop");
  // Frees the process-wide name, so a later instance can open its own connection under it.
  QDBusConnection::disconnectFromBus(QStringLiteral("vizo-test-remote"));
}

void MutterRemote::StreamAdded(uint node) { node_ = node; }

// True means the compositor accepted the call, not that a picture shows the move yet.
bool MutterRemote::MovePointer(double x, double y) {
  const auto r = Call(bus_, kRemote, session_, kRemote + ".Session", "NotifyPointerMotionAbsolute",
                      {stream_path_, x, y});
  return Ok(r, problem_, "NotifyPointerMotionAbsolute");
}

std::optional<platform::wayland::CursorBitmap> MutterRemote::CursorNow() {
  auto r = Call(bus_, kCast, "/org/gnome/Mutter/ScreenCast", kCast, "CreateSession", {QVariantMap{}});
  if (!Ok(r, problem_, "ScreenCast.CreateSession")) return std::nullopt;
  const QString cast = r.arguments().at(0).value<QDBusObjectPath>().path();
  // Cursor mode 2: the cursor as metadata.
  r = Call(bus_, kCast, cast, kCast + ".Session", "RecordMonitor", {QString(), QVariantMap{{QStringLiteral("cursor-mode"), 2u}}});
  if (!Ok(r, problem_, "RecordMonitor")) return std::nullopt;
  const QString path = r.arguments().at(0).value<QDBusObjectPath>().path();
  // Cleared so that the wait below ends on the new cast's node and not at once on the old one.
  const std::optional<uint> before = node_;
  node_.reset();
  bus_.connect(kCast, path, kCast + ".Stream", QStringLiteral("PipeWireStreamAdded"), this, SLOT(StreamAdded(uint)));
  r = Call(bus_, kCast, cast, kCast + ".Session", "Start");
  if (!Ok(r, problem_, "ScreenCast.Start")) return std::nullopt;
  const QDeadlineTimer deadline(10000);
  while (!node_ && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::optional<platform::wayland::CursorBitmap> out;
  if (node_) {
    std::string error;
    auto stream = platform::wayland::PipeWireStream::Connect(-1, *node_, {true}, error);
    if (stream && stream->WaitForPicture(10000, error)) {
      // The cursor may come after the first picture: up to 50 turns of 10 ms, about half a second.
      for (int i = 0; i < 50 && !stream->Cursor(); ++i) {
        stream->Dispatch();
        QThread::msleep(10);
      }
      if (stream->Cursor()) out = *stream->Cursor();
    }
  }
  node_ = before;
  Call(bus_, kCast, cast, kCast + ".Session", "Stop");
  return out;
}

// Press, then release; a failed press sends no release.
bool MutterRemote::PressKey(uint32_t code) {
  for (const bool down : {true, false}) {
    const auto r = Call(bus_, kRemote, session_, kRemote + ".Session", "NotifyKeyboardKeycode", {code, down});
    if (!Ok(r, problem_, "NotifyKeyboardKeycode")) return false;
  }
  return true;
}

// Serves the stream at least once, even for ms = 0. The short sleep keeps the loop from spinning.
void MutterRemote::Pump(int ms) {
  const QDeadlineTimer deadline(ms);
  do {
    if (stream_) stream_->Dispatch();
    QThread::msleep(2);
  } while (!deadline.hasExpired());
}

std::optional<e2e::Image> MutterRemote::Grab() {
  if (!stream_) return std::nullopt;
  stream_->Dispatch();
  const auto& f = stream_->Frame();
  if (!f) return std::nullopt;
  TDIB dib;
  dib.SetDimensions(f->Width, f->Height);
  // A target of the frame's own size at (0, 0) takes the whole picture, without any row padding.
  platform::wayland::CropFrame(*f, dib, 0, 0);
  e2e::Image out;
  out.width = f->Width;
  out.height = f->Height;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  // Rows are packed: at a width of 1920, row 2 starts at pixel 3840.
  for (int y = 0; y < out.height; ++y) std::copy_n(dib.Row(y), out.width, out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
  return out;
}

}  // namespace vizo::wayland_e2e
