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
// Input: [432 block bytes] [flags] then steps of [op] [operand bytes...].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "channel/command_block.h"
#include "channel/write_log.h"
#include "tests/viewer/viewer_harness.h"
#include "viewer/viewer_ids.h"

namespace cv {
const char* const kLogFileName = "/dev/null";
}  // namespace cv

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t Int() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  double Double() {
    static constexpr double kSpecial[] = {0.0, -0.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN(), 2147483648.0, -2147483649.0};
    const std::uint8_t pick = Byte();
    if (pick < 32) return kSpecial[pick % (sizeof kSpecial / sizeof kSpecial[0])];
    return static_cast<double>(Int()) / (1 + Byte());
  }
  std::string Text(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

template <std::size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Every interesting code, and any other.
std::int32_t Code(Input& in) {
  static constexpr std::int32_t kCodes[] = {0, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 20, 24, 26, 59, 61, 62, 89, 1, 90};
  const std::uint8_t pick = in.Byte();
  return pick < 200 ? kCodes[pick % (sizeof kCodes / sizeof kCodes[0])] : in.Int();
}

std::string TitleText(const cv::ViewerHarness& h) {
  const auto title = h.view.controls.find(cv::IDC_TITLE);
  return title != h.view.controls.end() ? title->second.text : std::string();
}

// A strip title set during a step that did not touch the block: "<title> -
// <status>[ -<volume>-]", the title part being the field's text.
void CheckStripTitle(const cv::ViewerHarness& h, const std::string& before) {
  const std::string now = TitleText(h);
  if (now == before) return;
  const std::string expected = Field(h.block.szTitle) + " - ";
  Check(now.compare(0, expected.size(), expected) == 0);
}

const char* const kFailingCalls[] = {"controls.play", "controls.stop", "controls.pause",
                                     "controls.put_currentPosition", "settings.put_volume",
                                     "controls.get_currentPosition", "get_status", "close"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < cv::kCommandBlockSize) return 0;
  Input in(data, size);
  auto h = std::make_unique<cv::ViewerHarness>();
  std::memcpy(&h->block, in.Text(cv::kCommandBlockSize).data(), cv::kCommandBlockSize);

  const std::uint8_t flags = in.Byte();
  auto add = [&h](const char* className, const char* title, bool visible, cv::FakeWindowType type) {
    cv::FakeWindow window;
    window.className = className;
    window.title = title;
    window.visible = visible;
    window.type = type;
    h->windows.AddWindow(window);
  };
  if (flags & 1) add("SunAwtFrame", "SageTV Client", true, cv::FakeWindowType::kNormal);
  if (flags & 2) add("Shell_TrayWnd", "", (flags & 4) != 0, cv::FakeWindowType::kDock);
  if (flags & 8) add("Button", "Start", true, cv::FakeWindowType::kNormal);
  h->windows.SetScreenSize({(flags & 16) ? 0 : 1920, (flags & 32) ? 1 : 1080});
  if (flags & 64) h->player.FailCall(kFailingCalls[in.Byte() % 8], 1 + in.Byte() % 3);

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

  for (int step = 0; step < 64 && !in.empty() && !h->view.endResult; ++step) {
    const std::string titleBefore = TitleText(*h);
    const std::uint8_t op = in.Byte() % 11;
    switch (op) {
      case 0: {  // the host posts a command; the next poll takes it
        const std::int32_t code = Code(in);
        cv::PostCommand(h->block, code, in.Int());
        h->core.OnTimer(cv::IDT_COMMAND_POLL);
        break;
      }
      case 1:
        h->core.OnTimer(cv::IDT_SUPERVISE);
        break;
      case 2: {  // a command straight into the dispatch
        const std::int32_t code = Code(in);
        const std::string urlNow = Field(h->block.szUrl);
        const std::string before = h->player.url;
        try {
          h->core.HandleHostCommand(code, in.Int());
        } catch (const cv::PlayerError&) {
        }
        // NEXT and PREV play whatever szUrl holds now, within the field.
        Check(h->player.url == before || h->player.url == urlNow);
        break;
      }
      case 3:  // the player's state changes, as its event says
        h->player.SetPlayState(in.Byte() % 14 - 1);
        break;
      case 4:
        h->core.OnPlayStateChange(in.Int());
        break;
      case 5: {  // what the player reports
        h->player.position = in.Double();
        h->player.duration = in.Double();
        h->player.volume = in.Int();
        h->player.downloadProgress = in.Int();
        h->player.status = in.Text(in.Byte() % 40);
        h->player.positionString = in.Text(in.Byte() % 12);
        h->player.durationString = in.Text(in.Byte() % 12);
        break;
      }
      case 6: {  // the other process rewrites part of the block, terminators or not
        const std::size_t at = (in.Byte() | (in.Byte() << 8)) % cv::kCommandBlockSize;
        const std::string bytes = in.Text(in.Byte() % 64);
        std::memcpy(reinterpret_cast<char*>(&h->block) + at, bytes.data(),
                    std::min(bytes.size(), cv::kCommandBlockSize - at));
        break;
      }
      case 7:  // the host beats, or does not
        if (in.Byte() & 1) cv::StoreField(h->block.nHostHeartbeat, cv::LoadField(h->block.nHostHeartbeat) + 1);
        break;
      case 8:
        h->core.OnTimer(in.Int());
        break;
      case 9:
        h->core.OnTerminationSignal(in.Byte() % 32);
        break;
      case 10:  // a player call fails from now on, a few times
        h->player.FailCall(kFailingCalls[in.Byte() % 8], 1 + in.Byte() % 3);
        break;
    }
    if (op != 6) CheckStripTitle(*h, titleBefore);
  }
  h->core.DestroyWindow();
  return 0;
}
