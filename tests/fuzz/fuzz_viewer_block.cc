// The viewer reading a command block of any 432 bytes: texts without
// terminators, any codes, arguments, counters and status bits; then a run of
// polls, supervision ticks, commands, player events and block changes, over
// the fake player, fake windows and a fake dialog view. Besides no crash and
// no overrun (the sanitizers), checked:
//   - the URL handed to the player, the title logged at start and the title
//     shown on the strip are the field's bytes up to its terminator or its
//     end, never the next field's (the title never runs on into nStartPos,
//     the URL never into the title).
// Player calls may fail (PlayerError): the timer and event handlers take
// such a failure themselves; InitDialog and HandleHostCommand pass it on to
// their caller, as the dialog expects.
//
// Input: the 432 block bytes first, then what FuzzedDataProvider hands out:
// the start flags and the steps.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channel/command_block.h"
#include "channel/write_log.h"
#include "viewer/core/testing/viewer_harness.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Any double, the awkward ones often.
double Seconds(FuzzedDataProvider& in) {
  static constexpr double kSpecial[] = {0.0,
                                        -0.0,
                                        1e300,
                                        -1e300,
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        2147483648.0,
                                        -2147483649.0};
  if (in.ConsumeBool()) return in.PickValueInArray(kSpecial);
  return in.ConsumeFloatingPoint<double>();
}

template <std::size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Every interesting code, and any other.
std::int32_t Code(FuzzedDataProvider& in) {
  static constexpr std::int32_t kCodes[] = {0,  2,  3,  6,  7,  8,  9,  11, 12, 13,
                                            14, 20, 24, 26, 59, 61, 62, 89, 1,  90};
  return in.ConsumeProbability<float>() < 0.8f ? in.PickValueInArray(kCodes)
                                               : in.ConsumeIntegral<std::int32_t>();
}

// A strip title set during a step that did not touch the block: "<title> -
// <status>[ -<volume>-]", the title part being the field's text.
void CheckStripTitle(const cv::ViewerHarness& h, const std::string& before) {
  const std::string& now = h.view.frame.title;
  if (now == before) return;
  const std::string expected = Field(h.block.szTitle) + " - ";
  Check(now.compare(0, expected.size(), expected) == 0);
}

const char* const kFailingCalls[] = {"controls.play",       "controls.stop",
                                     "controls.pause",      "controls.put_currentPosition",
                                     "settings.put_volume", "controls.get_currentPosition",
                                     "get_status",          "close"};

void FailSomeCall(cv::ViewerHarness& h, FuzzedDataProvider& in) {
  const char* call = in.PickValueInArray(kFailingCalls);
  h.player.FailCall(call, in.ConsumeIntegralInRange(1, 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < cv::kCommandBlockSize) return 0;
  FuzzedDataProvider in(data, size);
  auto h = std::make_unique<cv::ViewerHarness>();
  const std::vector<char> blockBytes = in.ConsumeBytes<char>(cv::kCommandBlockSize);
  std::memcpy(&h->block, blockBytes.data(), cv::kCommandBlockSize);

  auto add = [&h](const char* className, const char* title, bool visible, cv::FakeWindowType type) {
    cv::FakeWindow window;
    window.className = className;
    window.title = title;
    window.visible = visible;
    window.type = type;
    return h->windows.AddWindow(window);
  };
  if (in.ConsumeBool()) add("SunAwtFrame", "SageTV Client", true, cv::FakeWindowType::kNormal);
  const bool panelVisible = in.ConsumeBool();
  if (in.ConsumeBool()) add("tint2", "", panelVisible, cv::FakeWindowType::kDock);
  // Another program's window that happens to carry a start button's names.
  const cv::WindowHandle foreign =
      in.ConsumeBool() ? add("Button", "Start", true, cv::FakeWindowType::kNormal) : cv::kNoWindow;
  const bool noWidth = in.ConsumeBool();
  const bool flat = in.ConsumeBool();
  h->windows.SetScreenSize({noWidth ? 0 : 1920, flat ? 1 : 1080});
  if (in.ConsumeBool()) FailSomeCall(*h, in);

  const std::string urlAtStart = Field(h->block.szUrl);
  const std::string titleAtStart = Field(h->block.szTitle);
  try {
    h->core.InitDialog();
  } catch (const cv::PlayerError&) {
  }
  Check(h->player.url.empty() || h->player.url == urlAtStart);
  for (const std::string& line : h->trace) {
    if (line.rfind("log: Title: ", 0) == 0) Check(line == "log: Title: " + titleAtStart);
  }

  for (int step = 0; step < 64 && in.remaining_bytes() > 0 && !h->view.ended; ++step) {
    const std::string titleBefore = h->view.frame.title;
    const int op = in.ConsumeIntegralInRange(0, 9);
    switch (op) {
      case 0: {  // the host posts a command; the next poll takes it
        const std::int32_t code = Code(in);
        cv::PostCommand(h->block, code, in.ConsumeIntegral<std::int32_t>());
        h->core.OnTimer(cv::ViewerTimer::kCommandPoll);
        break;
      }
      case 1:
        h->core.OnTimer(cv::ViewerTimer::kSupervise);
        break;
      case 2: {  // a command straight into the dispatch
        const std::int32_t code = Code(in);
        const std::string urlNow = Field(h->block.szUrl);
        const std::string before = h->player.url;
        try {
          h->core.HandleHostCommand(code, in.ConsumeIntegral<std::int32_t>());
        } catch (const cv::PlayerError&) {
        }
        // NEXT and PREV play whatever szUrl holds now, within the field.
        Check(h->player.url == before || h->player.url == urlNow);
        break;
      }
      case 3:  // the player's state changes, as its event says
        h->player.SetPlayState(in.ConsumeIntegralInRange(-1, 12));
        break;
      case 4:
        h->core.OnPlayStateChange(in.ConsumeIntegral<int>());
        break;
      case 5: {  // what the player reports
        h->player.position = Seconds(in);
        h->player.duration = Seconds(in);
        h->player.volume = in.ConsumeIntegral<int>();
        h->player.downloadProgress = in.ConsumeIntegral<int>();
        h->player.status = in.ConsumeRandomLengthString(40);
        h->player.positionString = in.ConsumeRandomLengthString(12);
        h->player.durationString = in.ConsumeRandomLengthString(12);
        break;
      }
      case 6: {  // the other process rewrites part of the block, terminators or not
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, cv::kCommandBlockSize - 1);
        const std::string bytes = in.ConsumeRandomLengthString(64);
        std::memcpy(reinterpret_cast<char*>(&h->block) + at, bytes.data(),
                    std::min(bytes.size(), cv::kCommandBlockSize - at));
        break;
      }
      case 7:  // the host beats, or does not
        if (in.ConsumeBool())
          cv::StoreField(h->block.nHostHeartbeat, cv::LoadField(h->block.nHostHeartbeat) + 1);
        break;
      case 8:
        h->core.OnTerminationSignal(in.ConsumeIntegralInRange(0, 31));
        break;
      case 9:  // a player call fails from now on, a few times
        FailSomeCall(*h, in);
        break;
    }
    if (op != 6) CheckStripTitle(*h, titleBefore);
    if (foreign != cv::kNoWindow) Check(h->windows.Window(foreign)->visible);
  }
  h->core.DestroyWindow();
  return 0;
}
