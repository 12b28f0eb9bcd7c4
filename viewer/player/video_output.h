// How the viewer's player draws: the video output it asks mpv for, chosen
// from what the machine offers, and the one log line a title gets that
// tells what mpv ended up running it on.
//
// The choice follows mpv's own probe over the list "gpu,x11": OpenGL or
// Vulkan on a graphics processor when the machine has one, else mpv's plain
// X11 output, never a software OpenGL renderer (it draws every frame on the
// CPU and costs about four times the X11 output). mpv's probe refuses a
// software renderer only when it probes; a named GPU context takes one.
// Where no graphics device exists at all, every GPU context could only be
// software, so the viewer asks for the X11 output directly and skips a
// probe whose every step would fail (and cost start-up time).
#pragma once

#include <mpv/client.h>

#include <string>
#include <utility>
#include <vector>

namespace cv {

// What the machine offers for drawing.
struct GraphicsFacts {
  // A kernel graphics device: a DRM node (/dev/dri/card*, renderD*) or the
  // NVIDIA driver's control device. Without one no OpenGL or Vulkan can run
  // on a graphics processor.
  bool gpuDevice = false;
  // A Wayland session (WAYLAND_DISPLAY set): the viewer itself runs on its
  // X server (Xwayland), and mpv's probe must not take the Wayland contexts,
  // which draw into a window of their own.
  bool waylandSession = false;
};

// The facts of this machine: `devRoot` is where the device nodes live.
GraphicsFacts ReadGraphicsFacts(const std::string& devRoot = "/dev");

using MpvOptionList = std::vector<std::pair<std::string, std::string>>;

// The mpv options that choose the video output and the hardware decoder.
MpvOptionList VideoOutputOptions(const GraphicsFacts& facts);

// What mpv's log tells of the GPU context it settled on. Fed with mpv's
// verbose messages in order; the last context that started initialising is
// the one in use once the output is up.
struct GpuProbeNotes {
  std::string context;   // "x11egl", "x11vk", ...; empty before any
  std::string renderer;  // the OpenGL renderer or Vulkan device name
  void Note(const std::string& prefix, const std::string& text);
};

// What a title plays on, from mpv's properties once it has started.
struct PlayingFacts {
  std::string vo;           // current-vo
  std::string hwdec;        // hwdec-current: "no" or empty for software
  std::string videoFormat;  // empty without video
  std::string width, height;
  std::string audioCodec;  // empty without audio
  std::string ao;          // current-ao
};

// "Video output: gpu (context x11egl, renderer ...), video h264 1920x1080
// decoded by vaapi, audio ac3 to pulse": the GPU part only for the GPU
// output; "video none" and "audio none" for a title without either, and a
// missing value reads "none". One line, whatever mpv's texts hold.
std::string VideoOutputLine(const PlayingFacts& facts, const GpuProbeNotes& notes);

class MpvClient;

// The one line on what a title plays on, written as its first picture is
// up. For the GPU context and renderer it listens to mpv's verbose log
// during start-up on a client of its own (the player's event handling sees
// nothing of it) until the first title has started; what it heard holds
// for the titles after. mpv_terminate_destroy waits for every client: the
// report goes before mpv does.
class VideoOutputReport {
 public:
  // After mpv_initialize, before the first load.
  explicit VideoOutputReport(MpvClient& mpv);
  ~VideoOutputReport();
  VideoOutputReport(const VideoOutputReport&) = delete;
  VideoOutputReport& operator=(const VideoOutputReport&) = delete;

  // Every event of mpv passes through here: the line once a title has
  // started (its first picture after the start), "" otherwise. The first
  // time also puts /dev/null back on descriptor 0 if the probe closed it.
  std::string OnEvent(const mpv_event& event);

 private:
  void Listen();
  void Close();

  MpvClient& mpv_;
  mpv_handle* listener_ = nullptr;
  GpuProbeNotes notes_;
  bool due_ = false;  // a title has started and shown no picture yet
};

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they are
// not): a library that closes "its" descriptor 0 by mistake (mpv's DRM probe
// step does) then closes /dev/null, not the X connection or a file of ours
// that would otherwise have been given that number. First thing in main.
void KeepStandardDescriptorsOpen();

}  // namespace cv
