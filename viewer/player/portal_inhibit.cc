#include "viewer/player/portal_inhibit.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantMap>
#include <optional>
#include <string>
#include <utility>

#include "viewer/player/desktop_inhibit.h"
#include "viewer/player/session_bus.h"
#include "viewer/player/session_bus_call.h"

namespace cv {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// How long a refusal may follow the handle.
constexpr int kRefusalGraceMs = kSessionBusCallTimeoutMs;

// The path of the request that the portal makes for a call with
// `handleToken` from the connection named `uniqueName` (":1.42"): the name
// without its ':' and with '_' for '.'.
QString RequestPath(const QString& uniqueName, const QString& handleToken) {
  QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
         handleToken;
}

}  // namespace

// Takes the Response of one request, on the session bus thread.
class PortalResponse : public QObject {
  Q_OBJECT

 public:
  // Listens on `path` of `bus`; false when the bus would not.
  bool Listen(QDBusConnection& bus, const QString& path) {
    Stop();
    if (!bus.connect(QLatin1String(kService), path, QLatin1String(kRequest),
                     QStringLiteral("Response"), this, SLOT(Responded(uint, QVariantMap))))
      return false;
    bus_ = bus;
    path_ = path;
    return true;
  }
  void Stop() {
    if (bus_)
      bus_->disconnect(QLatin1String(kService), path_, QLatin1String(kRequest),
                       QStringLiteral("Response"), this, SLOT(Responded(uint, QVariantMap)));
    bus_.reset();
  }
  ~PortalResponse() override { Stop(); }

  // The response, waiting for it at most `limitMs`; nothing when none came.
  std::optional<uint> Await(int limitMs) {
    if (!response_) {
      QEventLoop loop;
      quit_ = [&loop] { loop.quit(); };
      QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
      loop.exec();
      quit_ = nullptr;
    }
    return response_;
  }

 private slots:
  void Responded(uint response, const QVariantMap& /*results*/) {
    response_ = response;
    if (quit_) quit_();
  }

 private:
  std::optional<QDBusConnection> bus_;
  QString path_;
  std::optional<uint> response_;
  std::function<void()> quit_;
};

namespace {

class PortalHold final : public BusHold {
 public:
  std::optional<std::string> Hold(std::uint32_t toplevel) override {
    if (std::optional<std::string> missing = SessionBusMissing()) return missing;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("cinevo_%1_%2")
                              .arg(QRandomGenerator::global()->generate(), 0, 16)
                              .arg(++calls_);
    const QString expected = RequestPath(bus.baseService(), token);
    PortalResponse response;
    // Before the call: the refusal may come as soon as the reply.
    if (!response.Listen(bus, expected))
      return std::string(kInterface) + " cannot be listened to (" +
             bus.lastError().message().toStdString() + ")";
    // The portal names an X11 parent window "x11:" and its id in hex.
    const QString parent =
        toplevel ? QStringLiteral("x11:") + QString::number(toplevel, 16) : QString();
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("reason"), QStringLiteral("Playing a video")}};
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QLatin1String(kInterface), QStringLiteral("Inhibit"))
        << parent << kInhibitIdle << options;
    std::variant<QDBusMessage, std::string> reply = CallForHold(call, kInterface, kService);
    if (const std::string* whyNot = std::get_if<std::string>(&reply)) return *whyNot;
    const QDBusMessage& answered = std::get<QDBusMessage>(reply);
    if (answered.signature() != QLatin1String("o"))
      return std::string(kInterface) + " answered with " + answered.signature().toStdString() +
             " instead of a hold";
    const QString handle = answered.arguments().value(0).value<QDBusObjectPath>().path();
    // A portal older than handle_token names the request itself.
    if (handle != expected) response.Listen(bus, handle);
    const std::optional<uint> code = response.Await(kRefusalGraceMs);
    if (code && *code != 0)
      return std::string(kInterface) + " refused (response " + std::to_string(*code) + ")";
    request_ = handle;
    return std::nullopt;
  }

  void Release() override {
    if (request_.isEmpty()) return;
    CallWithinTimeout(
        QDBusMessage::createMethodCall(QLatin1String(kService), std::exchange(request_, QString()),
                                       QLatin1String(kRequest), QStringLiteral("Close")));
  }

  std::chrono::milliseconds Longest() const override {
    return std::chrono::milliseconds(kSessionBusCallTimeoutMs + kRefusalGraceMs);
  }

 private:
  unsigned calls_ = 0;
  QString request_;  // the request of the hold granted; empty: none
};

}  // namespace

std::unique_ptr<ScreenOnWay> PortalInhibitWay(std::shared_ptr<SessionBusThread> thread,
                                              ToplevelWindow toplevel) {
  return std::make_unique<DBusScreenOnWay>(kInterface, std::move(thread),
                                           std::make_shared<PortalHold>(), std::move(toplevel));
}

}  // namespace cv

#include "portal_inhibit.moc"
