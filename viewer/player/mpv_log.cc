/*
 * Turns mpv's events into log lines and keeps the first error text as the reason of a failed open,
 * until OnLoadRequested clears it.
 */
#include "viewer/player/mpv_log.h"

#include "viewer/player/mpv_client.h"

namespace cv {

std::string OneLineText(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and turn
    // into blanks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

std::string FormatMpvLogLine(const char* level, const char* module, const char* text) {
  return "mpv: " + OneLineText(level) + " [" + OneLineText(module) + "] " + OneLineText(text);
}

void MpvLog::Start(MpvClient& mpv) {
  if (mpv.valid()) mpv_request_log_messages(mpv.handle(), "warn");
}

void MpvLog::OnEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* message = static_cast<const mpv_event_log_message*>(event.data);
      Write(FormatMpvLogLine(message->level, message->prefix, message->text));
      // Lower numbers are more severe, so fatal counts too; a text already kept stays.
      if (message->log_level <= MPV_LOG_LEVEL_ERROR && openFailure_.empty())
        openFailure_ = OneLineText(message->text);
      break;
    }
    case MPV_EVENT_FILE_LOADED:
      opened_ = true;
      break;
    default:
      break;
  }
}

}  // namespace cv
