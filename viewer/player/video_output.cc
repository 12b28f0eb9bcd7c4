#include "viewer/player/video_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "viewer/player/mpv_client.h"
#include "viewer/player/mpv_log.h"

namespace cv {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool AnyEntryStartsWith(const std::string& folder, const char* const* prefixes) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    for (const char* const* prefix = prefixes; *prefix && !found; ++prefix)
      found = StartsWith(entry->d_name, *prefix);
    if (found) break;
  }
  closedir(dir);
  return found;
}

std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The text between the first pair of single quotes after `key`.
bool QuotedAfter(const std::string& text, const char* key, std::string& value) {
  if (!StartsWith(text, key)) return false;
  const auto open = text.find('\'', std::strlen(key));
  const auto close = open == std::string::npos ? open : text.find('\'', open + 1);
  if (close == std::string::npos) return false;
  value = text.substr(open + 1, close - open - 1);
  return true;
}

// A value of mpv's on one line; an empty one reads "none".
std::string OneLine(const std::string& text) {
  const std::string line = OneLineText(text.c_str());
  return line.empty() ? "none" : line;
}

}  // namespace

GraphicsFacts ReadGraphicsFacts(const std::string& devRoot) {
  static const char* const kDrmNodes[] = {"card", "renderD", nullptr};
  GraphicsFacts facts;
  facts.gpuDevice = AnyEntryStartsWith(devRoot + "/dri", kDrmNodes) ||
                    access((devRoot + "/nvidiactl").c_str(), F_OK) == 0;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  facts.waylandSession = wayland != nullptr && *wayland != '\0';
  return facts;
}

MpvOptionList VideoOutputOptions(const GraphicsFacts& facts) {
  if (!facts.gpuDevice) {
    // No decoder hardware either. The GPU output stays behind as a last
    // resort, under mpv's probe (which refuses a software renderer).
    return {{"vo", "x11,gpu"}, {"gpu-context", "auto"}, {"hwdec", "no"}};
  }
  // Under Wayland the viewer's window is an X11 one (Xwayland, whose OpenGL
  // runs on the same graphics processor): the X11 EGL context is named, or
  // the probe would take the Wayland one first.
  return {{"vo", "gpu,x11"},
          {"gpu-context", facts.waylandSession ? "x11egl" : "auto"},
          {"hwdec", "auto-safe"}};
}

void GpuProbeNotes::Note(const std::string& prefix, const std::string& text) {
  if (!StartsWith(prefix, "vo/gpu")) return;
  const std::string line = Trimmed(text);
  std::string value;
  if (QuotedAfter(line, "Initializing GPU context", value)) {
    context = value;
    renderer.clear();  // a context that failed leaves no renderer behind
  } else if (QuotedAfter(line, "GL_RENDERER=", value)) {
    renderer = value;
  } else if (StartsWith(line, "Device Name:") || StartsWith(line, "deviceName:")) {
    renderer = Trimmed(line.substr(line.find(':') + 1));
  }
}

std::string VideoOutputLine(const PlayingFacts& facts, const GpuProbeNotes& notes) {
  std::string line = "Video output: " + OneLine(facts.vo);
  if (facts.vo == "gpu" || facts.vo == "gpu-next") {
    line +=
        " (context " + (notes.context.empty() ? std::string("unknown") : OneLine(notes.context));
    if (!notes.renderer.empty()) line += ", renderer " + OneLine(notes.renderer);
    line += ")";
  }
  line += ", video " + OneLine(facts.videoFormat);
  if (!facts.videoFormat.empty()) {
    const bool software = facts.hwdec.empty() || facts.hwdec == "no";
    line += " " + OneLine(facts.width) + "x" + OneLine(facts.height) + " decoded by " +
            (software ? std::string("software") : OneLine(facts.hwdec));
  }
  line += ", audio " + OneLine(facts.audioCodec);
  if (!facts.audioCodec.empty()) line += " to " + OneLine(facts.ao);
  return line;
}

VideoOutputReport::VideoOutputReport(MpvClient& mpv) : mpv_(mpv) { Listen(); }

VideoOutputReport::~VideoOutputReport() { Close(); }

void VideoOutputReport::Listen() {
  if (!mpv_.valid()) return;
  listener_ = mpv_create_client(mpv_.handle(), "output_report");
  if (listener_ != nullptr && mpv_request_log_messages(listener_, "v") < 0) Close();
}

std::string VideoOutputReport::OnEvent(const mpv_event& event) {
  if (event.event_id == MPV_EVENT_START_FILE) due_ = true;
  if (event.event_id != MPV_EVENT_PLAYBACK_RESTART || !due_) return "";
  due_ = false;
  if (listener_ != nullptr) {
    while (true) {
      const mpv_event* heard = mpv_wait_event(listener_, 0);
      if (heard->event_id == MPV_EVENT_NONE) break;
      if (heard->event_id != MPV_EVENT_LOG_MESSAGE) continue;
      const auto* message = static_cast<const mpv_event_log_message*>(heard->data);
      notes_.Note(message->prefix, message->text);
    }
    Close();
    // The output is up, so mpv's probe is over: should its DRM step have
    // closed descriptor 0 (our /dev/null), fill it again before anything
    // else is given that number and a later probe closes that instead.
    KeepStandardDescriptorsOpen();
  }
  PlayingFacts facts;
  facts.vo = mpv_.GetString("current-vo", "none");
  facts.hwdec = mpv_.GetString("hwdec-current");
  facts.videoFormat = mpv_.GetString("video-format");
  facts.width = mpv_.GetString("width", "none");
  facts.height = mpv_.GetString("height", "none");
  facts.audioCodec = mpv_.GetString("audio-codec-name");
  facts.ao = mpv_.GetString("current-ao", "none");
  return VideoOutputLine(facts, notes_);
}

void VideoOutputReport::Close() {
  if (listener_ == nullptr) return;
  mpv_destroy(listener_);
  listener_ = nullptr;
}

void KeepStandardDescriptorsOpen() {
  // open() takes the lowest free number: this fills the gaps among 0-2.
  for (;;) {
    const int fd = open("/dev/null", O_RDWR);
    if (fd < 0) return;
    if (fd > 2) {
      close(fd);
      return;
    }
  }
}

}  // namespace cv
