// A call on the session bus for a way of keeping the screen on, made on the
// session bus thread: blocking that thread, bounded by the calls' timeout.
#pragma once

#include <QDBusMessage>
#include <string>
#include <variant>

namespace cv {

// The reply to `call`, or why the way named `name` cannot hold through the
// service `service` ("no session bus (...)", "no <service> service on the
// session bus (...)", "<name> refused (<error>: ...)").
std::variant<QDBusMessage, std::string> CallForHold(const QDBusMessage& call,
                                                    const std::string& name,
                                                    const std::string& service);

// Makes `call`, whose answer matters to nobody, waiting for it at most the
// calls' timeout.
void CallWithinTimeout(const QDBusMessage& call);

}  // namespace cv
