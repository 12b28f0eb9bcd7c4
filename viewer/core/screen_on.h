// Keeping the screen on while a title plays, through the first of several
// ways that works: the desktop's inhibit services on the session bus, then
// the X server's own screen saver. Each way is an adapter behind ScreenOnWay;
// ScreenOnHold decides which one holds, and when.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/log_sink.h"

namespace cv {

// Whether the screen is kept on in this play state: while the title runs,
// scans, buffers or opens, not while it is paused, stopped, ended or idle.
bool KeepsScreenOn(int playState);

// One way of keeping the screen on. Every call and every answer happens on
// the thread that owns the ScreenOnHold.
class ScreenOnWay {
 public:
  // The answer to Hold: nothing when held, else why this way cannot hold.
  using Answer = std::function<void(const std::optional<std::string>& whyNot)>;
  virtual ~ScreenOnWay() = default;
  // How the log names this way.
  virtual std::string Name() const = 0;
  // Asks for a hold; `answered` is called once, at once or later.
  virtual void Hold(Answer answered) = 0;
  // Waits for the answer to a hold under way and gives it before returning
  // (the last one before the process ends).
  virtual void AwaitAnswer() = 0;
  // Lets go of a granted hold; `wait`: returns once the desktop has it.
  virtual void Release(bool wait) = 0;
};

// Tries the ways in their order until one holds, and keeps to that one; a
// way that cannot hold is not asked again. The way chosen is logged once,
// with why the ones before it could not; so is the end of the list, when
// none can. Whatever holds is let go when it is no longer wanted and at
// the end, where the release is waited for.
class ScreenOnHold {
 public:
  ScreenOnHold(LogSink& log, std::vector<std::unique_ptr<ScreenOnWay>> ways);
  ~ScreenOnHold();
  ScreenOnHold(const ScreenOnHold&) = delete;
  ScreenOnHold& operator=(const ScreenOnHold&) = delete;

  void Follow(int playState) { Hold(KeepsScreenOn(playState)); }
  void Hold(bool on);

 private:
  void Ask();
  void Answered(const std::optional<std::string>& whyNot);
  std::string PassedOver() const;

  LogSink& log_;
  std::vector<std::unique_ptr<ScreenOnWay>> ways_;
  std::size_t current_ = 0;            // the way asked or holding; ways_.size(): none left
  std::vector<std::string> whyNot_;    // of the ways passed over, each text once
  std::optional<std::size_t> logged_;  // the way whose choice was logged
  bool wanted_ = false;
  bool asking_ = false;
  bool held_ = false;
  bool ending_ = false;
};

}  // namespace cv
