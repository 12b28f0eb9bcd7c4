/*
 * Checks the choice of mpv options, the search for graphics devices, the reading of mpv's log, the
 * "Video output" line and the filling of closed standard descriptors, all without starting mpv.
 * The option and line tests are tables in which a row pairs input with the exact text expected.
 * The device search runs on a temporary directory in place of /dev, and the descriptor test works
 * in a forked child, since it closes descriptors the test runner uses itself.
 */
#include "viewer/player/video_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace cv {
namespace {

// Lets a test look options up by name; the order of the list is lost, so these tests say nothing
// about it.
std::map<std::string, std::string> AsMap(const MpvOptionList& options) {
  return {options.begin(), options.end()};
}

TEST(VideoOutputOptions, FollowWhatTheMachineOffers) {
  struct Case {
    GraphicsFacts facts;
    const char* vo;
    const char* context;
    const char* hwdec;
  } cases[] = {
      // No graphics device: every GPU context would be software.
      {{false, false}, "x11,gpu", "auto", "no"},
      {{false, true}, "x11,gpu", "auto", "no"},
      // A device: mpv's probe, which refuses software renderers.
      {{true, false}, "gpu,x11", "auto", "auto-safe"},
      // Under Wayland the probe would take the Wayland context first.
      {{true, true}, "gpu,x11", "x11egl", "auto-safe"},
  };
  for (const Case& c : cases) {
    auto options = AsMap(VideoOutputOptions(c.facts));
    // Names the row in a failure message, since EXPECT_EQ goes on to the remaining rows.
    SCOPED_TRACE(std::string("device ") + (c.facts.gpuDevice ? "yes" : "no") + ", wayland " +
                 (c.facts.waylandSession ? "yes" : "no"));
    // An option missing from the list reads as an empty string here, so it fails the comparison
    // instead of crashing the test.
    EXPECT_EQ(options["vo"], c.vo);
    EXPECT_EQ(options["gpu-context"], c.context);
    EXPECT_EQ(options["hwdec"], c.hwdec);
  }
}

class DevRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cv_video_output_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Makes an ordinary file holding one zero byte, with its parent folders. The tests therefore
  // need ReadGraphicsFacts to go by the names it finds, not by the file being a real device node.
  void Touch(const std::string& relative) {
    std::filesystem::create_directories(
        std::filesystem::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative).put('\0');
  }
  std::string root_;
};

TEST_F(DevRoot, GraphicsDevicesAreDrmNodesOrNvidiasControlDevice) {
  EXPECT_FALSE(ReadGraphicsFacts(root_).gpuDevice);
  Touch("dri/by-path/pci-0000:00:02.0-card");  // only a folder of links: no node
  EXPECT_FALSE(ReadGraphicsFacts(root_).gpuDevice);
  Touch("dri/renderD128");
  EXPECT_TRUE(ReadGraphicsFacts(root_).gpuDevice);
  // Emptied between the steps so that the next name has to be enough alone: card0 without
  // renderD128, then nvidiactl without any dri folder.
  std::filesystem::remove_all(root_ + "/dri");
  Touch("dri/card0");
  EXPECT_TRUE(ReadGraphicsFacts(root_).gpuDevice);
  std::filesystem::remove_all(root_ + "/dri");
  Touch("nvidiactl");
  EXPECT_TRUE(ReadGraphicsFacts(root_).gpuDevice);
}

TEST(VideoOutputReport, NamesTheContextThatCameUpAndItsRenderer) {
  // mpv 0.35's messages while it probes under a software-only X server and
  // then on a machine with a graphics processor.
  GpuProbeNotes notes;
  notes.Note("vo/gpu", "Probing for best GPU context.\n");
  notes.Note("vo/gpu/opengl", "Initializing GPU context 'x11egl'\n");
  notes.Note("vo/gpu/opengl", "GL_RENDERER='llvmpipe (LLVM 15.0.6, 256 bits)'\n");
  notes.Note("vo/gpu/opengl", "Suspected software renderer or indirect context.\n");
  // The context goes from x11egl to drm to x11vk, and the renderer noted for x11egl has to be
  // dropped on the way, as no later message names another.
  notes.Note("vo/gpu/opengl", "Initializing GPU context 'drm'\n");
  notes.Note("vo/gpu/vulkan", "Initializing GPU context 'x11vk'\n");
  EXPECT_EQ(notes.context, "x11vk");
  EXPECT_EQ(notes.renderer, "");  // not llvmpipe: that context failed

  GpuProbeNotes hardware;
  hardware.Note("vo/gpu/opengl", "Initializing GPU context 'x11egl'\n");
  hardware.Note("cplayer", "GL_RENDERER='not from the output'\n");
  // This name has parentheses of its own, which must come through whole inside those of the
  // expected line.
  hardware.Note("vo/gpu/opengl", "GL_RENDERER='Mesa Intel(R) UHD Graphics 620 (KBL GT2)'\n");

  // What a title plays on, one line whatever mpv's texts hold.
  PlayingFacts both{"gpu", "vaapi", "h264", "1920", "1080", "ac3", "pulse"};
  // "no" here and the empty hwdec in the next entry must both read "decoded by software".
  PlayingFacts software{"x11", "no", "mpeg2video", "720", "576", "mp2", "alsa"};
  // The empty codec alone makes this "audio none", although an audio output is named.
  PlayingFacts silent{"x11", "", "h264", "720", "576", "", "alsa"};
  // The line break inside the codec must come out as a space, and the empty audio output as
  // "none".
  PlayingFacts soundOnly{"null", "", "", "", "", "flac\nline", ""};
  const struct {
    PlayingFacts facts;
    // A reference, yet the GpuProbeNotes{} temporaries in the rows live as long as the table,
    // because brace initialisation of an aggregate extends their lifetime.
    const GpuProbeNotes& notes;
    const char* line;
  } lines[] = {
      {both, hardware,
       "Video output: gpu (context x11egl, renderer Mesa Intel(R) UHD Graphics 620 (KBL GT2)), "
       "video h264 1920x1080 decoded by vaapi, audio ac3 to pulse"},
      {software, notes,
       "Video output: x11, video mpeg2video 720x576 decoded by software, audio mp2 to alsa"},
      {silent, notes, "Video output: x11, video h264 720x576 decoded by software, audio none"},
      {soundOnly, GpuProbeNotes{}, "Video output: null, video none, audio flac line to none"},
      {PlayingFacts{"gpu", "", "", "", "", "", ""}, GpuProbeNotes{},
       "Video output: gpu (context unknown), video none, audio none"},
  };
  for (const auto& row : lines) EXPECT_EQ(VideoOutputLine(row.facts, row.notes), row.line);
}

TEST(KeepStandardDescriptorsOpen, FillsClosedOnesWithDevNullAndLeavesOpenOnes) {
  // In a child: the test runner's own descriptors stay as they are.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second descriptor for the same open file, kept as the witness that descriptor 1 is left
    // alone.
    const int keep = dup(1);
    close(0);
    close(2);
    KeepStandardDescriptorsOpen();
    struct stat null = {}, zero = {}, two = {}, one = {}, kept = {};
    stat("/dev/null", &null);
    // Equal st_rdev values show that 0 and 2 are the null device; the equal inode shows that 1
    // still refers to the file it had before.
    const bool ok = fstat(0, &zero) == 0 && fstat(2, &two) == 0 && fstat(1, &one) == 0 &&
                    fstat(keep, &kept) == 0 && zero.st_rdev == null.st_rdev &&
                    two.st_rdev == null.st_rdev && one.st_ino == kept.st_ino;
    // The verdict travels as the exit status, because a failed expectation in the child would not
    // reach the parent. _exit skips the exit handlers and buffers copied from the test runner.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace cv
