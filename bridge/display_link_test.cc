#include "bridge/display_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bridge/testing/fake_display.h"
#include "platform/testing/mem_env.h"

namespace cv {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::string kLost =
    "X display :7 unreachable: the taskbar guard connects again when it answers";
const std::string kBack = "X display :7 reachable again";

// The keep-alive thread's cycles, one a second on a clock moved by hand.
struct LinkHarness {
  explicit LinkHarness(bool up) : display(up) {}
  // Runs `seconds` cycles; the seconds (from the start) at which a
  // connection was tried.
  std::vector<int> Cycles(int seconds) {
    std::vector<int> attempts;
    for (int i = 0; i < seconds; ++i) {
      clock.Advance(1s);
      ++now;
      const int before = display.connects();
      link.Maintain();
      if (display.connects() != before) attempts.push_back(now);
    }
    return attempts;
  }
  FakeDisplay display;
  ManualClock clock;
  RecordingLog log;
  DisplayLink link{display.Factory(), clock, log, ":7"};
  int now = 0;
};

// No X server when the host starts: tries at 1, 3, 7 ... seconds, then once
// a minute, and connects at the first try after the server has come up.
TEST(DisplayLink, WaitsForALateDisplayWithBackoff) {
  LinkHarness h(false);
  EXPECT_EQ(h.display.connects(), 1);
  EXPECT_FALSE(h.link.Connected());
  EXPECT_EQ(h.Cycles(250), (std::vector<int>{1, 3, 7, 15, 31, 63, 123, 183, 243}));
  EXPECT_EQ(h.log.Lines(), Lines{kLost}) << "once per loss";

  h.display.StartAgain();
  EXPECT_EQ(h.Cycles(60), (std::vector<int>{303}));
  EXPECT_TRUE(h.link.Connected());
  EXPECT_EQ(h.log.Lines(), (Lines{kLost, kBack}));
  EXPECT_TRUE(h.Cycles(600).empty()) << "a live connection is kept";
}

// A server that ends and starts again: a new connection at once, then with
// backoff from a second; each loss and each return logged once.
TEST(DisplayLink, ReconnectsAfterTheServerRestarts) {
  LinkHarness h(true);
  EXPECT_TRUE(h.link.Connected());
  EXPECT_TRUE(h.Cycles(10).empty());
  EXPECT_TRUE(h.log.Lines().empty()) << "no line for the first connection";

  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE(restart);
    h.log.Take();
    h.display.End();
    const int ended = h.now;
    std::vector<int> attempts = h.Cycles(5);
    for (int& at : attempts) at -= ended;
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(h.log.Lines(), Lines{kLost});
    h.display.StartAgain();
    attempts = h.Cycles(10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0] - ended, 8);
    EXPECT_EQ(h.log.Lines(), (Lines{kLost, kBack}));
  }
}

// The guard needs the display now (a viewer left the panel hidden): a
// connection is tried at once, whatever the backoff.
TEST(DisplayLink, TheGuardsNeedConnectsAtOnce) {
  LinkHarness h(false);
  h.Cycles(100);  // the next try would come at 123 s
  h.display.StartAgain();
  FakeWindow panel;
  panel.className = "tint2";
  panel.type = FakeWindowType::kDock;
  const WindowHandle handle = h.display.windows().AddWindow(panel);
  h.display.windows().ShowWindow(handle, SW_HIDE);
  const std::shared_ptr<DisplayConnection> display = h.link.Use();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Windows().FindMarkedWindows(), std::vector<WindowHandle>{handle});
  EXPECT_EQ(h.log.Lines(), (Lines{kLost, kBack}));
}

// A connection taken before the server ended outlives the link's hold on
// it, failed; after the restart the link hands out the new connection, whose
// windows and modes reach the display.
TEST(DisplayLink, HandsOutThePresentConnection) {
  LinkHarness h(true);
  FakeWindow panel;
  panel.type = FakeWindowType::kDock;
  const WindowHandle handle = h.display.windows().AddWindow(panel);
  h.display.windows().ShowWindow(handle, SW_HIDE);
  h.display.modes().SetMark({1, 60});

  const std::shared_ptr<DisplayConnection> before = h.link.Use();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->Windows().FindMarkedWindows(), std::vector<WindowHandle>{handle});
  h.display.End();
  h.Cycles(1);
  EXPECT_FALSE(h.link.Connected());
  EXPECT_EQ(h.link.Use(), nullptr) << "no server to connect to";
  EXPECT_TRUE(before->Windows().FindMarkedWindows().empty());
  EXPECT_TRUE(before->Modes().Marks().empty());

  h.display.StartAgain();
  const std::shared_ptr<DisplayConnection> after = h.link.Use();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->Windows().FindMarkedWindows(), std::vector<WindowHandle>{handle});
  EXPECT_EQ(after->Modes().Marks(), (std::vector<ModeMark>{{1, 60}}));
  EXPECT_FALSE(before->Connected()) << "a failed connection stays failed";
}

}  // namespace
}  // namespace cv
