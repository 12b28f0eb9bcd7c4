// A way of keeping the screen on through a desktop service on the session
// bus. Its calls are made on the session bus thread (SessionBusThread), each
// with a timeout, and the answer comes back to the UI thread queued, so no
// call waits there while playing; only the end waits, for the answer under
// way and for the last release, each bounded by its timeouts. The bus drops
// a hold by itself when the process dies with its connection.
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "viewer/core/screen_on.h"

namespace cv {

class SessionBusThread;

// What a way does on the session bus thread: calls that block that thread,
// each bounded by its timeout.
class BusHold {
 public:
  virtual ~BusHold() = default;
  // Asks for a hold shown against the X window `toplevel` (0: none):
  // nothing when held, else why not.
  virtual std::optional<std::string> Hold(std::uint32_t toplevel) = 0;
  // Lets go of the hold granted last, if any.
  virtual void Release() = 0;
  // The longest Hold may take.
  virtual std::chrono::milliseconds Longest() const = 0;
};

// The X window the desktop may show the hold against; 0 when there is none.
// Asked on the UI thread.
using ToplevelWindow = std::function<std::uint32_t()>;

class DBusScreenOnWay final : public ScreenOnWay {
 public:
  DBusScreenOnWay(std::string name, std::shared_ptr<SessionBusThread> thread,
                  std::shared_ptr<BusHold> hold, ToplevelWindow toplevel);
  ~DBusScreenOnWay() override;

  std::string Name() const override { return name_; }
  void Hold(Answer answered) override;
  void AwaitAnswer() override;
  void Release(bool wait) override;

 private:
  struct Pending;

  void Take(const std::shared_ptr<Pending>& pending);
  void Forget();

  std::string name_;
  std::shared_ptr<SessionBusThread> thread_;
  std::shared_ptr<BusHold> hold_;
  ToplevelWindow toplevel_;
  std::shared_ptr<Pending> pending_;  // the hold under way
  Answer answered_;
  // Where the answers are queued; goes first, so that no answer arrives
  // into a half destroyed object.
  QObject answers_;
};

}  // namespace cv
