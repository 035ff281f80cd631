// The ScreenCast portal session: ScreenCastPortal. Every request answers
// later with a Response signal on a request object whose path follows from
// our bus name and the handle token, so the signal is subscribed before the
// call is made.
#include "platform/wayland/screencast_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace vizo::platform::wayland {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// The portal's source types and cursor modes (bit values).
constexpr uint kMonitor = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kCursorMetadata = 4;
// Kept until the user revokes it.
constexpr uint kPersistUntilRevoked = 2;

// The time a request without a dialog may take.
constexpr int kRequestMs = 30000;

// Names the offered modes for the error message: 3 gives "hidden, embedded" and 0 gives "none".
std::string CursorModes(uint modes) {
  std::string out;
  for (const auto& [bit, name] : {std::pair{kCursorHidden, "hidden"}, std::pair{kCursorEmbedded, "embedded"},
                                  std::pair{kCursorMetadata, "metadata"}}) {
    if (modes & bit) out += (out.empty() ? "" : ", ") + std::string(name);
  }
  return out.empty() ? "none" : out;
}

}  // namespace

// The answer of one request: its Response signal, or the portal leaving the bus.
class PortalResponse final : public QObject {
  Q_OBJECT

 public:
  // Tells a real answer from a loop that was quit by the timer or by the portal's leaving.
  bool answered = false;
  // 0 means success and 1 that the user cancelled; the start value is neither, so it cannot pass
  // for either.
  uint code = 2;
  QVariantMap results;
  QEventLoop loop;

 public Q_SLOTS:
  // Stores everything before it quits the loop, as Call reads the fields right after. Quitting a
  // loop that is not running does nothing, which is why answered is needed too.
  void Response(uint c, const QVariantMap& r) {
    answered = true;
    code = c;
    results = r;
    loop.quit();
  }
};

namespace {

// Runs the portal's requests one at a time, turning the later signal into an ordinary return
// value. While Call waits, its event loop goes on serving the application's other events.
class Requests {
 public:
  explicit Requests(QDBusConnection bus) : bus_(std::move(bus)) {
    // The portal puts the caller's bus name into the request path without its colon and with
    // underscores for dots: ":1.42" becomes "1_42".
    sender_ = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  }

  // Calls method with args (the options last, to which the handle token is
  // added) and waits for its response (timeoutMs 0: as long as it takes, for a
  // dialog). Empty error on success.
  bool Call(const QString& method, QVariantList args, QVariantMap options, int timeoutMs,
            QVariantMap& results, std::string& error) {
    // The process id and a running count make each token new: process 4711 sends vizo4711_1, then
    // vizo4711_2. A repeated token would mix up the signals of two requests.
    const QString token = QStringLiteral("vizo%1_%2").arg(::getpid()).arg(++count_);
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender_, token);
    options.insert(QStringLiteral("handle_token"), token);
    args.push_back(options);
    PortalResponse response;
    bus_.connect(kService, path, kRequest, QStringLiteral("Response"), &response,
                 SLOT(Response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    call.setArguments(args);
    // This reply only confirms that the request was accepted; its outcome comes with the Response
    // signal.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kRequestMs);
    // A refused call sends no Response, so waiting for one would be in vain.
    if (reply.type() != QDBusMessage::ReplyMessage) {
      bus_.disconnect(kService, path, kRequest, QStringLiteral("Response"), &response,
                      SLOT(Response(uint, QVariantMap)));
      error = "the screen cast portal refused " + method.toStdString() + " (" + reply.errorMessage().toStdString() + ")";
      return false;
    }
    // Without this watch, a portal that dies during a dialog would leave the unlimited wait below
    // without an end.
    QDBusServiceWatcher watcher(kService, bus_, QDBusServiceWatcher::WatchForUnregistration);
    bool gone = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [&] {
      gone = true;
      response.loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { response.loop.quit(); });
    // With a timeout of 0 the timer never starts, and only an answer or the portal's leaving ends
    // the wait.
    if (timeoutMs > 0) timer.start(timeoutMs);
    // An answer delivered before this point has already called quit, which a loop started
    // afterwards would not notice.
    if (!response.answered) response.loop.exec();
    bus_.disconnect(kService, path, kRequest, QStringLiteral("Response"), &response,
                    SLOT(Response(uint, QVariantMap)));
    // Looks at the answer first, so a response that did arrive counts even if the portal left
    // right after it.
    if (!response.answered) {
      error = gone ? "the screen cast portal went away" : "the screen cast portal did not answer " + method.toStdString();
      return false;
    }
    if (response.code == 1) {
      error = "the permission to read the screen was refused";
      return false;
    }
    if (response.code != 0) {
      error = "the screen cast portal ended the request " + method.toStdString();
      return false;
    }
    // Replaced only on success; after a failure the caller's map still holds what it held before.
    results = response.results;
    return true;
  }

  // Reads one property of the ScreenCast interface. This is the first contact with the portal, so
  // a failure here is reported as the desktop having none.
  bool Property(const QString& name, uint& value, std::string& error) {
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({kScreenCast, name});
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kRequestMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      error = "the desktop has no screen cast portal (" + kScreenCast.toStdString() + ": " +
              reply.errorMessage().toStdString() + ")";
      return false;
    }
    // Get wraps the value in a variant of its own, which is taken off before the number is read. A
    // value that is no number reads as 0.
    value = reply.arguments().at(0).value<QDBusVariant>().variant().toUInt();
    return true;
  }

  QDBusConnection& Bus() { return bus_; }

 private:
  QDBusConnection bus_;
  QString sender_;
  int count_ = 0;
};

// The first stream of Start's results.
bool FirstStream(const QVariantMap& results, uint32_t& node) {
  const QVariant streams = results.value(QStringLiteral("streams"));
  // A missing entry gives an invalid variant, which does not convert, so it ends here as no
  // stream.
  if (!streams.canConvert<QDBusArgument>()) return false;
  const QDBusArgument arg = streams.value<QDBusArgument>();
  bool found = false;
  arg.beginArray();
  // Each element is a node id followed by a property map. The rest are read as well, though only
  // the first id is kept, so that the array is at its end when it is closed. With an empty array
  // node stays untouched.
  while (!arg.atEnd()) {
    uint id = 0;
    QVariantMap props;
    arg.beginStructure();
    arg >> id >> props;
    arg.endStructure();
    if (!found) {
      node = id;
      found = true;
    }
  }
  arg.endArray();
  return found;
}

}  // namespace

// Goes through the portal's fixed sequence: check what it offers, create a session, select the
// sources, start, then fetch the PipeWire descriptor. Each step needs the session made before it,
// and node and descriptor together are what a stream is connected with.
std::unique_ptr<ScreenCastPortal> ScreenCastPortal::Open(const std::string& restoreToken, std::string& error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    error = "there is no D-Bus session bus, through which the desktop's screen cast portal is reached";
    return nullptr;
  }
  Requests r(bus);
  uint version = 0, modes = 0;
  if (!r.Property(QStringLiteral("version"), version, error) ||
      !r.Property(QStringLiteral("AvailableCursorModes"), modes, error)) {
    return nullptr;
  }
  // Without metadata the pointer's place cannot be learnt at all.
  if (!(modes & kCursorMetadata)) {
    error = "the desktop's screen cast portal does not send the pointer with the picture (cursor mode "
            "\"metadata\"; it offers: " + CursorModes(modes) + ")";
    return nullptr;
  }
  // Made before the first request so that from here on any early return destroys it, which closes
  // whatever has been opened by then.
  std::unique_ptr<ScreenCastPortal> p(new ScreenCastPortal());
  QVariantMap results;
  if (!r.Call(QStringLiteral("CreateSession"), {},
              {{QStringLiteral("session_handle_token"), QStringLiteral("vizo%1").arg(::getpid())}}, kRequestMs,
              results, error)) {
    return nullptr;
  }
  // Stored at once, because the destructor closes the session only when it knows this path.
  p->session_ = results.value(QStringLiteral("session_handle")).toString().toStdString();
  if (p->session_.empty()) {
    error = "the screen cast portal opened no session";
    return nullptr;
  }
  const QDBusObjectPath session(QString::fromStdString(p->session_));
  // One monitor and no windows, so Start should give a single stream.
  QVariantMap select{{QStringLiteral("types"), kMonitor},
                     {QStringLiteral("multiple"), false},
                     {QStringLiteral("cursor_mode"), kCursorMetadata}};
  // The persist and restore options came with version 4 of the interface. Below that they are left
  // out, and the user is asked at every start.
  if (version >= 4) {
    select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    if (!restoreToken.empty()) select.insert(QStringLiteral("restore_token"), QString::fromStdString(restoreToken));
  }
  if (!r.Call(QStringLiteral("SelectSources"), {QVariant::fromValue(session)}, select, kRequestMs, results, error)) {
    return nullptr;
  }
  // The user may be asked: no time limit.
  if (!r.Call(QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {}, 0, results, error)) {
    return nullptr;
  }
  // The node id has to be read before the token, as without a stream there is nothing worth
  // restoring.
  if (!FirstStream(results, p->node_)) {
    error = "the screen cast portal gave no stream";
    return nullptr;
  }
  // Empty when the portal sent none. The portal may hand out a new token at each start, so this
  // one replaces the one passed in.
  p->restoreToken_ = results.value(QStringLiteral("restore_token")).toString().toStdString();

  QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
  open.setArguments({QVariant::fromValue(session), QVariantMap()});
  const QDBusMessage reply = bus.call(open, QDBus::Block, kRequestMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    error = "the screen cast portal gave no PipeWire connection (" + reply.errorMessage().toStdString() + ")";
    return nullptr;
  }
  const auto fd = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
  // The Qt object closes its own descriptor when it goes out of scope, so a duplicate is kept. It
  // is numbered 3 or higher, clear of the standard streams, and is not passed on to child
  // processes.
  p->fd_ = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
  if (p->fd_ < 0) {
    error = "the screen cast portal gave no PipeWire connection";
    return nullptr;
  }
  return p;
}

// Closing the session ends the cast, so this object must be kept for as long as its stream is in
// use. The descriptor is closed only if nobody took it, and the Close call is sent without waiting
// for a reply.
ScreenCastPortal::~ScreenCastPortal() {
  if (fd_ >= 0) ::close(fd_);
  if (session_.empty()) return;
  QDBusMessage close = QDBusMessage::createMethodCall(kService, QString::fromStdString(session_),
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close"));
  QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
}

// Ownership passes to the caller, and the destructor then finds -1 and leaves the descriptor
// alone. A second call returns -1, which PipeWireStream::Connect would read as the user's own
// daemon, so take it only once.
int ScreenCastPortal::TakePipeWireFd() { return std::exchange(fd_, -1); }

}  // namespace vizo::platform::wayland

#include "screencast_portal.moc"
