/*
 * Keeps one shared display connection in display_, which the constructor, Maintain and Use all
 * fill through Connect. Nothing here locks, so the calls must not overlap.
 */
#include "bridge/display_link.h"

#include <algorithm>
#include <utility>

namespace cv {

DisplayLink::DisplayLink(DisplayFactory connect, Clock& clock, LogSink& log,
                         std::string displayName)
    : connect_(std::move(connect)), clock_(clock), log_(log), displayName_(std::move(displayName)) {
  Connect();
}

void DisplayLink::Maintain() {
  if (display_ && !display_->Connected()) {
    // A new connection at once (an X server that restarts fast answers),
    // then the backoff from its start.
    display_.reset();
    backoff_ = kFirstRetry;
    Connect();
  } else if (!display_ && clock_.Now() >= nextAttempt_) {
    Connect();
  }
}

void DisplayLink::Connect() {
  if (!connect_) return;
  std::unique_ptr<DisplayConnection> made = connect_();
  if (made && made->Connected()) {
    display_ = std::move(made);
    backoff_ = kFirstRetry;
    if (lossLogged_) LogLine(log_, "X display %s reachable again", displayName_.c_str());
    lossLogged_ = false;
    return;
  }
  nextAttempt_ = clock_.Now() + backoff_;
  // The wait runs 1, 2, 4 and so on to 32 s; the next doubling, 64, is held at 60.
  backoff_ = std::min(backoff_ * 2, kLongestRetry);
  if (lossLogged_) return;
  lossLogged_ = true;
  LogLine(log_, "X display %s unreachable: the taskbar guard connects again when it answers",
          displayName_.c_str());
}

std::shared_ptr<DisplayConnection> DisplayLink::Use() {
  // A failed try here counts like one of Maintain's: it moves nextAttempt_ and doubles the wait.
  if (!display_) Connect();
  return display_;
}

}  // namespace cv
