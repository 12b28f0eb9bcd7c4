// How the viewer's player draws: the video output it asks mpv for, chosen
// from what the machine offers, and the one log line that tells what mpv
// ended up running on.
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

// "Video output: gpu (context x11egl, renderer ...), hardware decoder: no,
// audio output: pulse"; the GPU part only for the GPU output.
std::string VideoOutputLine(const std::string& vo, const GpuProbeNotes& notes,
                            const std::string& hwdec, const std::string& ao);

// Listens to mpv's verbose log during start-up on a client of its own (the
// player's event handling sees nothing of it) and gives the line once the
// first picture is up. The listening client must go before mpv is ended:
// Close() it first (mpv_terminate_destroy waits for every client).
class VideoOutputReport {
 public:
  VideoOutputReport() = default;
  ~VideoOutputReport() { Close(); }
  VideoOutputReport(const VideoOutputReport&) = delete;
  VideoOutputReport& operator=(const VideoOutputReport&) = delete;

  // After mpv_initialize, before the first load.
  void Attach(mpv_handle* core);
  // The line, the first time after playback started; "" from then on.
  // Also puts /dev/null back on descriptor 0 if the probe closed it.
  std::string TakeLine(mpv_handle* core);
  void Close();

 private:
  mpv_handle* listener_ = nullptr;
  bool reported_ = false;
};

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they are
// not): a library that closes "its" descriptor 0 by mistake (mpv's DRM probe
// step does) then closes /dev/null, not the X connection or a file of ours
// that would otherwise have been given that number. First thing in main.
void KeepStandardDescriptorsOpen();

}  // namespace cv
