#include "viewer/player/mpv_log.h"

#include <cstring>

#include "viewer/player/mpv_client.h"

namespace cv {

namespace {

std::string OneLine(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

std::string Property(MpvClient& mpv, const char* name) {
  if (!mpv.valid()) return "none";
  char* value = mpv_get_property_string(mpv.handle(), name);
  std::string text = value && *value ? OneLine(value) : "none";
  mpv_free(value);
  return text;
}

}  // namespace

std::string FormatMpvLogLine(const char* level, const char* module, const char* text) {
  return "mpv: " + OneLine(level) + " [" + OneLine(module) + "] " + OneLine(text);
}

std::string PlaybackSummary(MpvClient& mpv) {
  std::string hwdec = Property(mpv, "hwdec-current");
  if (hwdec == "no" || hwdec == "none") hwdec = "software";
  std::string video = Property(mpv, "video-format");
  if (video != "none")
    video += " " + Property(mpv, "width") + "x" + Property(mpv, "height") + " decoded by " + hwdec;
  std::string audio = Property(mpv, "audio-codec-name");
  if (audio != "none") audio += " to " + Property(mpv, "current-ao");
  return "mpv: playing: output " + Property(mpv, "current-vo") + ", video " + video + ", audio " +
         audio;
}

void MpvLog::Start(MpvClient& mpv) {
  if (mpv.valid()) mpv_request_log_messages(mpv.handle(), "warn");
}

void MpvLog::OnEvent(MpvClient& mpv, const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* message = static_cast<const mpv_event_log_message*>(event.data);
      Write(FormatMpvLogLine(message->level, message->prefix, message->text));
      if (message->log_level <= MPV_LOG_LEVEL_ERROR && openFailure_.empty())
        openFailure_ = OneLine(message->text);
      break;
    }
    case MPV_EVENT_START_FILE:
      summaryDue_ = true;
      break;
    case MPV_EVENT_FILE_LOADED:
      opened_ = true;
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      if (summaryDue_) Write(PlaybackSummary(mpv));
      summaryDue_ = false;
      break;
    default:
      break;
  }
}

}  // namespace cv
