// A handler the player raises may end the player from inside the event it
// raises: the frame-rate handler switches the display and may close the
// viewer's dialog (its windows go, and mpv with them), and any handler may
// delete the player outright. The player must then touch neither mpv nor
// itself again. Under AddressSanitizer a use after free fails the program.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <string>

#include "viewer/player/testing/mpv_player_fixture.h"

namespace cv {
namespace {

enum class Way { kDeleteThePlayer, kDestroyItsWindow };

struct Ending {
  const char* name;
  bool fromFrameRate;  // else from PlayStateChange, as the title plays
  Way way;
};

class MpvPlayerEndingTest : public MpvPlayerTest {
 protected:
  void End(Way way) {
    ended_ = true;
    if (way == Way::kDeleteThePlayer) {
      delete player_;
      player_ = nullptr;
    } else {
      window_->windowHandle()->destroy();
    }
  }
  bool ended_ = false;
};

TEST_F(MpvPlayerEndingTest, AHandlerMayEndThePlayer) {
  const Ending endings[] = {
      {"frame rate, delete", true, Way::kDeleteThePlayer},
      {"frame rate, window", true, Way::kDestroyItsWindow},
      {"play state, delete", false, Way::kDeleteThePlayer},
      {"play state, window", false, Way::kDestroyItsWindow},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    TearDown();
    SetUp();
    ended_ = false;
    QPointer<CWMPPlayer4> player(player_);
    if (ending.fromFrameRate) {
      player_->SetFrameRateHandler([&](double, std::function<void()>) { End(ending.way); });
    } else {
      player_->SetPlayStateChangeHandler([&](int state) {
        if (state == kPlayStatePlaying && !ended_) End(ending.way);
      });
    }
    player_->put_URL(ClipPath("ten.mkv"));
    ASSERT_TRUE(
        cv::testing::WaitUntil([&] { return ended_; }, std::chrono::seconds(10), HandleQtEvents))
        << "the handler never ran";
    RunFor(500);  // whatever mpv had queued for the player comes and goes
    if (ending.way == Way::kDeleteThePlayer) {
      EXPECT_TRUE(player.isNull());
    } else {
      ASSERT_FALSE(player.isNull());
      // Inert from then on, and says why.
      EXPECT_THROW(player_->put_URL(ClipPath("two.mkv")), PlayerError);
    }
  }
}

}  // namespace
}  // namespace cv

int main(int argc, char** argv) { return cv::RunPlayerTests(argc, argv); }
