#include "viewer/player/video_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

std::string PropertyText(mpv_handle* core, const char* name) {
  char* value = mpv_get_property_string(core, name);
  std::string text = value ? value : "";
  mpv_free(value);
  return text.empty() ? "none" : text;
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

std::string VideoOutputLine(const std::string& vo, const GpuProbeNotes& notes,
                            const std::string& hwdec, const std::string& ao) {
  std::string line = "Video output: " + vo;
  if (vo == "gpu" || vo == "gpu-next") {
    line += " (context " + (notes.context.empty() ? std::string("unknown") : notes.context);
    if (!notes.renderer.empty()) line += ", renderer " + notes.renderer;
    line += ")";
  }
  return line + ", hardware decoder: " + hwdec + ", audio output: " + ao;
}

void VideoOutputReport::Attach(mpv_handle* core) {
  Close();
  reported_ = false;
  listener_ = mpv_create_client(core, "output_report");
  if (listener_ != nullptr && mpv_request_log_messages(listener_, "v") < 0) Close();
}

std::string VideoOutputReport::TakeLine(mpv_handle* core) {
  if (reported_) return "";
  reported_ = true;
  GpuProbeNotes notes;
  while (listener_ != nullptr) {
    const mpv_event* event = mpv_wait_event(listener_, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    if (event->event_id != MPV_EVENT_LOG_MESSAGE) continue;
    const auto* message = static_cast<const mpv_event_log_message*>(event->data);
    notes.Note(message->prefix, message->text);
  }
  Close();
  // The output is up, so mpv's probe is over: should its DRM step have
  // closed descriptor 0 (our /dev/null), fill it again before anything else
  // is given that number and a later probe closes that instead.
  KeepStandardDescriptorsOpen();
  return VideoOutputLine(PropertyText(core, "current-vo"), notes,
                         PropertyText(core, "hwdec-current"), PropertyText(core, "current-ao"));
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
