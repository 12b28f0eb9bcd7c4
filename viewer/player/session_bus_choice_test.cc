// The choice of the session bus before Qt starts, over fake hellos: no
// address means no bus without asking; the hello's answer decides; a hello
// that never returns is left behind at the bound, on its own thread.
#include "viewer/player/session_bus_choice.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace cv {
namespace {

using namespace std::chrono_literals;

TEST(ChooseSessionBus, NoAddressMeansNoBusWithoutAsking) {
  bool asked = false;
  EXPECT_EQ(ChooseSessionBus(
                std::nullopt,
                [&asked](const std::string&, std::chrono::milliseconds) {
                  asked = true;
                  return std::optional<std::string>();
                },
                1s),
            "no session bus");
  EXPECT_FALSE(asked);
}

TEST(ChooseSessionBus, TheHellosAnswerDecides) {
  const struct {
    std::optional<std::string> silence;
    std::optional<std::string> chosen;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"unix:path=/b closed the connection", "no session bus (unix:path=/b closed the connection)"},
  };
  for (const auto& c : cases) {
    std::string askedOf;
    std::chrono::milliseconds askedFor{0};
    EXPECT_EQ(ChooseSessionBus(
                  "unix:path=/b",
                  [&](const std::string& address, std::chrono::milliseconds limit) {
                    askedOf = address;
                    askedFor = limit;
                    return c.silence;
                  },
                  1s),
              c.chosen);
    EXPECT_EQ(askedOf, "unix:path=/b");
    EXPECT_EQ(askedFor, 1s);
  }
}

TEST(ChooseSessionBus, AHelloThatNeverReturnsIsLeftBehindAtTheBound) {
  // The hello returns only once the test lets it, after the choice; on the
  // calling thread it would say so rather than block.
  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> helloEnded = ended->get_future();
  const std::thread::id caller = std::this_thread::get_id();
  const SessionBusHello hello = [gate = release->get_future().share(), ended, caller](
                                    const std::string&, std::chrono::milliseconds) {
    if (std::this_thread::get_id() == caller) return std::optional<std::string>("on the caller");
    gate.wait();
    ended->set_value();
    return std::optional<std::string>();
  };
  EXPECT_EQ(ChooseSessionBus("unix:path=/hung", hello, 20ms),
            "no session bus (unix:path=/hung did not answer within 20 ms)");
  release->set_value();
  EXPECT_EQ(helloEnded.wait_for(10s), std::future_status::ready)
      << "the hello left behind did not end once let go";
}

}  // namespace
}  // namespace cv
