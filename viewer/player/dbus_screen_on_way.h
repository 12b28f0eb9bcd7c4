// A way of keeping the screen on through an inhibit call on the session
// bus: asked without blocking, its answer taken when it comes; released by
// the call that the answer names. The bus drops the inhibit by itself when
// the process dies with its connection.
#pragma once

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "viewer/core/screen_on.h"

namespace cv {

class DBusScreenOnWay final : public ScreenOnWay {
 public:
  struct Calls {
    std::string name;     // as the log names this way
    std::string service;  // the bus name that offers it
    std::function<QDBusMessage()> inhibit;
    // The call that lets go of the hold granted by `reply`; nothing when
    // the reply grants none.
    std::function<std::optional<QDBusMessage>(const QDBusMessage& reply)> release;
  };

  explicit DBusScreenOnWay(Calls calls) : calls_(std::move(calls)) {}

  std::string Name() const override { return calls_.name; }
  void Hold(Answer answered) override;
  void AwaitAnswer() override;
  void Release(bool wait) override;

 private:
  void TakeAnswer();

  Calls calls_;
  std::optional<QDBusPendingCall> pending_;
  Answer answered_;
  std::optional<QDBusMessage> release_;
  // Receives the answers; goes first, so no answer arrives into a half
  // destroyed object.
  QObject answers_;
};

}  // namespace cv
