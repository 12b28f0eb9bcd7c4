// mpv's messages as log lines.
#include "viewer/player/mpv_log.h"

#include <gtest/gtest.h>

#include "platform/testing/mem_env.h"
#include "viewer/player/mpv_client.h"

namespace cv {
namespace {

TEST(MpvLogLine, OneLineWithTheFixedPrefix) {
  EXPECT_EQ(FormatMpvLogLine("error", "file", "Cannot open file 'x': No such file or directory\n"),
            "mpv: error [file] Cannot open file 'x': No such file or directory");
  // The closing "\r\n" goes before control characters are replaced, so only the inner newline
  // leaves a blank.
  EXPECT_EQ(FormatMpvLogLine("warn", "ffmpeg/video", "two\nlines\r\n"),
            "mpv: warn [ffmpeg/video] two lines");
  // The trailing 0x7f is no line end, so it stays as a blank; "%s" survives because the text is
  // joined, not used as a format.
  EXPECT_EQ(FormatMpvLogLine("warn", "x", "tab\there 100%s\x7f"), "mpv: warn [x] tab here 100%s ");
  // Null parts count as empty, while the fixed separators remain.
  EXPECT_EQ(FormatMpvLogLine(nullptr, nullptr, nullptr), "mpv:  [] ");
}

TEST(MpvLog, FirstErrorSinceTheRequestIsTheReason) {
  RecordingLog lines;
  MpvLog log(lines);
  // The level's name only goes into the log line; its number decides whether the text can become
  // the reason.
  auto message = [&](const char* level, mpv_log_level value, const char* text) {
    mpv_event_log_message data{"cplayer", level, text, value};
    mpv_event event{};
    event.event_id = MPV_EVENT_LOG_MESSAGE;
    event.data = &data;
    log.OnEvent(event);
  };
  message("warn", MPV_LOG_LEVEL_WARN, "just a warning\n");
  EXPECT_EQ(log.openFailure(), "");
  message("error", MPV_LOG_LEVEL_ERROR, "Failed to recognize file format.\n");
  // More severe than the error before it, but second, so it is logged without replacing the
  // reason.
  message("fatal", MPV_LOG_LEVEL_FATAL, "later\n");
  EXPECT_EQ(log.openFailure(), "Failed to recognize file format.");
  log.OnLoadRequested();
  EXPECT_EQ(log.openFailure(), "");
  // Errors after mpv has opened the title (outputs, hardware decoding) are
  // no reason why it could not be opened.
  mpv_event loaded{};
  loaded.event_id = MPV_EVENT_FILE_LOADED;
  log.OnEvent(loaded);
  // OnEvent still stores this text, as the request emptied the reason; openFailure() hides it
  // because the title is open.
  message("error", MPV_LOG_LEVEL_ERROR, "AVHWDeviceContext: Cannot load libcuda.so.1\n");
  EXPECT_EQ(log.openFailure(), "");
  // Neither the request nor the opened title filters the log: all four messages arrive in order.
  EXPECT_EQ(
      lines.Lines(),
      (std::vector<std::string>{
          "mpv: warn [cplayer] just a warning",
          "mpv: error [cplayer] Failed to recognize file format.", "mpv: fatal [cplayer] later",
          "mpv: error [cplayer] AVHWDeviceContext: Cannot load libcuda.so.1"}));
}

}  // namespace
}  // namespace cv
