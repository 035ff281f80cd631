// The test's own hands and eyes on a headless mutter: a remote-desktop
// session of the compositor's (org.gnome.Mutter.RemoteDesktop) that moves the
// pointer, with a screen cast of the monitor (cursor not drawn) read over
// PipeWire. Needs a QCoreApplication.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/pipewire_stream.h"
#include "qt/desktop.h"

namespace vizo::wayland_e2e {

class MutterRemote final : public QObject {
  Q_OBJECT

 public:
  // Starts the session on the bus at busAddress; Problem() says what failed.
  explicit MutterRemote(const std::string& busAddress);
  ~MutterRemote() override;

  const std::string& Problem() const { return problem_; }
  // Moves the pointer to monitor pixel (x, y).
  bool MovePointer(double x, double y);
  // Presses and releases a key (an evdev code: 1 is Escape).
  bool PressKey(uint32_t code);
  // Serves the stream for up to ms milliseconds.
  void Pump(int ms);
  // The newest picture of the whole monitor, after serving the stream.
  std::optional<e2e::Image> Grab();
  const platform::wayland::PipeWireStream* Stream() const { return stream_.get(); }
  // The cursor image the compositor sends with a screen cast of its own,
  // started now (the image comes once, at the start); nullopt when none came.
  std::optional<platform::wayland::CursorBitmap> CursorNow();

 public Q_SLOTS:
  void StreamAdded(uint node);

 private:
  QDBusConnection bus_;
  std::string problem_;
  QString session_;
  QString stream_path_;
  std::optional<uint> node_;
  int casts_ = 0;
  std::unique_ptr<platform::wayland::PipeWireStream> stream_;
};

}  // namespace vizo::wayland_e2e
