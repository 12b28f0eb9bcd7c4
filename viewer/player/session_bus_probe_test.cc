// The question asked of the session bus, through libdbus: where the bus is,
// and whether it answers Hello within the bound, against stand-ins for a
// bus that never answers, one that closes each connection, one that answers
// late, a socket nobody listens on, and a real dbus-daemon.
#include "viewer/player/session_bus_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_dir.h"
#include "tests/viewer/testing/broken_session_bus.h"
#include "tests/viewer/testing/private_session_bus.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using x11test::BrokenSessionBus;

TEST(SessionBusAddress, TheVariableThenTheRuntimeFoldersSocket) {
  const auto socket = [](const std::string& path) { return path.rfind("/run/", 0) == 0; };
  const struct {
    const char* variable;
    const char* runtime;
    std::optional<std::string> address;
  } cases[] = {
      {"unix:path=/b", "/run/user/1", "unix:path=/b"},
      {"", "/run/user/1", "unix:path=/run/user/1/bus"},
      {nullptr, "/run/user 1", "unix:path=/run/user%201/bus"},
      {nullptr, "/tmp/no-socket", std::nullopt},
      {nullptr, "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionBusAddress(c.variable, c.runtime, socket), c.address)
        << (c.variable ? c.variable : "(unset)") << " " << (c.runtime ? c.runtime : "(unset)");
  }
}

class SessionBusSilenceTest : public ::testing::Test {
 protected:
  // The silence, and that it came within the bound (generously: the
  // machine may be loaded).
  std::optional<std::string> Ask(const std::string& address, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> silence = SessionBusSilence(address, limit);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, limit + 5s)
        << "took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    return silence;
  }
  std::string Path(const char* name) const { return dir_.path() + "/" + name; }

  testing::TempDir dir_;
};

TEST_F(SessionBusSilenceTest, EachBrokenBusSaysHowAndTheRealOneAnswers) {
  BrokenSessionBus silent(Path("silent"), BrokenSessionBus::Kind::kSilent);
  BrokenSessionBus closing(Path("closing"), BrokenSessionBus::Kind::kClosing);
  ASSERT_EQ(silent.error() + closing.error(), "");
  EXPECT_EQ(Ask(silent.address(), 300ms), silent.address() + " did not answer within 300 ms");
  EXPECT_EQ(Ask(closing.address(), 5s), closing.address() + " closed the connection");
  const std::optional<std::string> nobody = Ask("unix:path=" + Path("nobody"), 1s);
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->rfind("cannot connect to unix:path=" + Path("nobody") + " (", 0), 0u)
      << *nobody;

  x11test::PrivateSessionBus real(dir_.path());
  ASSERT_EQ(real.error(), "");
  EXPECT_EQ(Ask("unix:path=" + Path("bus"), 10s), std::nullopt);
  // Held back for longer than the bound, the same bus is silent; given
  // time, it answers.
  BrokenSessionBus late(Path("late"), BrokenSessionBus::Kind::kLate, Path("bus"), 1s);
  ASSERT_EQ(late.error(), "");
  EXPECT_EQ(Ask(late.address(), 300ms), late.address() + " did not answer within 300 ms");
  EXPECT_EQ(Ask(late.address(), 20s), std::nullopt);
}

}  // namespace
}  // namespace cv
