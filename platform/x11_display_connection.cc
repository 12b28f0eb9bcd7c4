// An X display: the connection, the lock that serialises its use, and the
// window system and the display modes that share both.
#include "platform/display_connection.h"
#include "platform/mutex.h"
#include "platform/x11_connection.h"
#include "platform/x11_display_modes.h"
#include "platform/x11_window_system.h"

namespace cv {
namespace {

class X11DisplayConnection final : public DisplayConnection {
 public:
  X11DisplayConnection()
      : windows_(CreateX11WindowSystem(x_, mutex_)), modes_(CreateX11DisplayModes(x_, mutex_)) {}

  WindowSystem& Windows() override { return *windows_; }
  DisplayModes& Modes() override { return *modes_; }

  // Reading what the server sent notices a closed connection.
  bool Connected() override {
    MutexLock lock(mutex_);
    if (!x_.Ok() || xcb_connection_has_error(x_.Xcb()) != 0) return false;
    x_.DrainEvents();
    return xcb_connection_has_error(x_.Xcb()) == 0;
  }

 private:
  Mutex mutex_;
  X11Connection x_ GUARDED_BY(mutex_);
  const std::unique_ptr<WindowSystem> windows_;
  const std::unique_ptr<DisplayModes> modes_;
};

}  // namespace

std::unique_ptr<DisplayConnection> ConnectX11Display() {
  return std::make_unique<X11DisplayConnection>();
}

}  // namespace cv
