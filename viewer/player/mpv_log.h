// mpv's own words in the viewer's log: its warnings and errors, one line
// each with the fixed prefix "mpv: ", and the reason of a failed open for
// the status text.
#pragma once

#include <mpv/client.h>

#include <string>

#include "platform/log_sink.h"

namespace cv {

class MpvClient;

// A text of mpv's on one line: its line end is dropped and any other
// control character becomes a blank.
std::string OneLineText(const char* text);

// "mpv: <level> [<module>] <text>" on one line: the text's line end is
// dropped and any other control character becomes a blank.
std::string FormatMpvLogLine(const char* level, const char* module, const char* text);

class MpvLog {
 public:
  explicit MpvLog(LogSink& sink) : sink_(sink) {}

  void Write(const std::string& line) const { sink_.Line(line.c_str()); }
  LogSink& sink() const { return sink_; }
  // After mpv_initialize: asks mpv for its messages from "warn" up.
  void Start(MpvClient& mpv);
  // Every event of mpv passes through here before the player looks at it.
  void OnEvent(const mpv_event& event);
  // A new title is being opened: the last one's failure is forgotten.
  void OnLoadRequested() {
    openFailure_.clear();
    opened_ = false;
  }
  // Why the title requested last could not be opened: mpv's first error
  // since the request, as long as mpv has not opened it ("" otherwise).
  // Once a title is open, errors of the outputs and of hardware decoding
  // that mpv gets over by itself may follow; they are no reason.
  const std::string& openFailure() const { return opened_ ? kNone : openFailure_; }

 private:
  LogSink& sink_;
  static inline const std::string kNone;
  std::string openFailure_;
  bool opened_ = false;
};

}  // namespace cv
