// The config parser, the path rule, the order of the layers, and the set-up
// against a real (not initialised, then initialised) mpv.
#include "viewer/player/mpv_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/testing/mem_env.h"
#include "viewer/player/mpv_client.h"

namespace cv {
namespace {

struct ParseCase {
  const char* text;
  std::vector<std::pair<std::string, std::string>> options;
  std::size_t problems;
};

TEST(MpvConfigParse, Lines) {
  const ParseCase cases[] = {
      {"", {}, 0},
      {"\n\n   \n# only a comment\n  # indented comment\n", {}, 0},
      {"volume=80", {{"volume", "80"}}, 0},
      {"volume=80\r\nalang=de,en\r\n", {{"volume", "80"}, {"alang", "de,en"}}, 0},
      {"  hwdec = vaapi   # the GPU decodes\n", {{"hwdec", "vaapi"}}, 0},
      {"--audio-spdif=ac3,dts", {{"audio-spdif", "ac3,dts"}}, 0},
      {"deinterlace\nno-audio-display  # flag",
       {{"deinterlace", "yes"}, {"no-audio-display", "yes"}},
       0},
      {"audio-device=\"alsa/iec958:CARD=PCH,DEV=0\"",
       {{"audio-device", "alsa/iec958:CARD=PCH,DEV=0"}},
       0},
      {"slang='de # forced, en'  # quoted hash", {{"slang", "de # forced, en"}}, 0},
      {"vf=", {{"vf", ""}}, 0},
      {"title=a b  c ", {{"title", "a b  c"}}, 0},
      // Unreadable lines are problems; the lines around them still count.
      {"volume 80\nalang=en", {{"alang", "en"}}, 1},
      {"=80\nslang=\"en\nvolume=70", {{"volume", "70"}}, 2},
      {"alang=\"en\" de", {}, 1},
      // A profile section is skipped up to [default] or the end.
      {"volume=60\n[tv]\nvolume=90\nhwdec=no\n[default]\nalang=fr",
       {{"volume", "60"}, {"alang", "fr"}},
       1},
  };
  for (const ParseCase& c : cases) {
    const MpvConfig config = ParseMpvConfig(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const MpvOption& option : config.options) got.emplace_back(option.name, option.value);
    EXPECT_EQ(got, c.options) << c.text;
    EXPECT_EQ(config.problems.size(), c.problems) << c.text;
  }
}

TEST(MpvConfigParse, ProblemsAndOptionsCarryTheirLineNumbers) {
  const MpvConfig config = ParseMpvConfig("# c\n\nvolume=1\nbroken line\n");
  ASSERT_EQ(config.options.size(), 1u);
  EXPECT_EQ(config.options[0].line, 3);
  ASSERT_EQ(config.problems.size(), 1u);
  EXPECT_EQ(config.problems[0].rfind("line 4: ", 0), 0u) << config.problems[0];
}

TEST(MpvConfigPath, XdgFirstThenHome) {
  EXPECT_EQ(MpvConfigPath("/x/cfg", "/home/u"), "/x/cfg/cinevo/mpv.conf");
  EXPECT_EQ(MpvConfigPath(nullptr, "/home/u"), "/home/u/.config/cinevo/mpv.conf");
  EXPECT_EQ(MpvConfigPath("", "/home/u"), "/home/u/.config/cinevo/mpv.conf");
  EXPECT_EQ(MpvConfigPath("relative", "/home/u"), "/home/u/.config/cinevo/mpv.conf");
  EXPECT_EQ(MpvConfigPath(nullptr, nullptr), "");
}

TEST(MpvOwnedOptions, TheViewersOwnAndTheUsers) {
  for (const char* owned :
       {"wid", "idle", "keep-open", "input-default-bindings", "osc", "no-osc", "osd-level", "vo",
        "include", "profile", "pause", "terminal", "load-osd-console", "load-console",
        "no-load-console", "stop-screensaver"})
    EXPECT_TRUE(IsViewerOwnedOption(owned)) << owned;
  for (const char* user :
       {"hwdec", "audio-device", "audio-spdif", "alang", "slang", "volume", "deinterlace", "vf"})
    EXPECT_FALSE(IsViewerOwnedOption(user)) << user;
}

std::ptrdiff_t Last(const std::vector<MpvOption>& plan, const std::string& name) {
  for (std::size_t i = plan.size(); i-- > 0;) {
    if (plan[i].name == name) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

TEST(MpvOptionPlan, TheFileComesBetweenDefaultsAndTheOwnedOnes) {
  RecordingLog recorded;
  const auto plan = PlanMpvOptions(
      ParseMpvConfig("volume=80\nidle=no\nno-osc\nwid=42\nbad line\nhwdec=no\nvo=xv\n"),
      "/c/mpv.conf", recorded, kMpvApiOf035,
      {{"vo", "gpu,x11"}, {"gpu-context", "auto"}, {"hwdec", "auto-safe"}});
  // The file's volume wins over the default, the owned lines never reach mpv.
  EXPECT_EQ(plan[Last(plan, "volume")].value, "80");
  EXPECT_EQ(plan[Last(plan, "hwdec")].value, "no");
  EXPECT_EQ(plan[Last(plan, "idle")].value, "yes");
  EXPECT_EQ(plan[Last(plan, "osc")].value, "no");
  // The screen is kept on by the viewer alone, never by mpv as well.
  EXPECT_EQ(plan[Last(plan, "stop-screensaver")].value, "no");
  EXPECT_EQ(Last(plan, "no-osc"), -1);
  EXPECT_EQ(Last(plan, "wid"), -1);
  EXPECT_LT(Last(plan, "hwdec"), Last(plan, "vo"));
  // The machine's output choice: its decoder is a default the file changes,
  // its output the viewer's own.
  EXPECT_EQ(plan[Last(plan, "vo")].value, "gpu,x11");
  EXPECT_EQ(plan[Last(plan, "gpu-context")].value, "auto");
  EXPECT_EQ(plan.front().name, "hwdec");
  EXPECT_EQ(plan.front().value, "auto-safe");
  // One line per ignored line, naming file, line and option.
  const std::vector<std::string> log = recorded.Lines();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Config /c/mpv.conf line 5: \"bad\" is not followed by \"=\"; ignored");
  EXPECT_EQ(log[1], "Config /c/mpv.conf line 2: \"idle\" is set by the viewer itself; ignored");
  EXPECT_EQ(log[2], "Config /c/mpv.conf line 3: \"no-osc\" is set by the viewer itself; ignored");
  EXPECT_EQ(log[3], "Config /c/mpv.conf line 4: \"wid\" is set by the viewer itself; ignored");
  EXPECT_EQ(log[4], "Config /c/mpv.conf line 7: \"vo\" is set by the viewer itself; ignored");
}

// The switches whose names differ between mpv's releases: each release gets
// the names it has, and never a name it lacks or only keeps as an alias.
TEST(MpvOptionPlan, SwitchesAreNamedAsTheReleaseNamesThem) {
  struct ReleaseCase {
    const char* release;
    unsigned long apiVersion;
    std::vector<std::string> set;
    std::vector<std::string> notSet;
  };
  const ReleaseCase cases[] = {
      {"0.35 (Debian 12)",
       kMpvApiOf035,
       {"load-osd-console", "load-stats-overlay"},
       {"load-console", "load-commands", "load-select", "load-positioning",
        "input-builtin-dragging"}},
      {"0.39", kMpvApiOf039, {"load-osd-console", "input-builtin-dragging"}, {"load-console"}},
      {"0.40 (Debian 13)",
       kMpvApiOf040,
       {"load-console", "load-commands", "load-select", "load-positioning",
        "input-builtin-dragging", "load-stats-overlay"},
       {"load-osd-console"}},
  };
  for (const ReleaseCase& c : cases) {
    RecordingLog recorded;
    const auto plan = PlanMpvOptions(ParseMpvConfig(""), "/c/mpv.conf", recorded, c.apiVersion);
    for (const std::string& name : c.set) {
      ASSERT_NE(Last(plan, name), -1) << c.release << ": " << name;
      EXPECT_EQ(plan[Last(plan, name)].value, "no") << c.release << ": " << name;
    }
    for (const std::string& name : c.notSet)
      EXPECT_EQ(Last(plan, name), -1) << c.release << ": " << name;
  }
}

TEST(MpvOptionPlan, DeinterlacingIsAutomaticUnlessTheFileChooses) {
  EXPECT_TRUE(DeinterlacesAutomatically(ParseMpvConfig("")));
  EXPECT_TRUE(DeinterlacesAutomatically(ParseMpvConfig("vf=hflip\nhwdec=vaapi")));
  for (const char* choice :
       {"deinterlace=yes", "deinterlace=no", "no-deinterlace", "--deinterlace"})
    EXPECT_FALSE(DeinterlacesAutomatically(ParseMpvConfig(choice))) << choice;
}

// Against mpv itself: the file's start volume arrives, an owned line and a
// value mpv refuses are logged and cost nothing else.
TEST(MpvOptionSetUp, ConfigFileReachesMpv) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cv_mpv_options_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "cinevo");
  std::ofstream(dir / "cinevo" / "mpv.conf")
      << "volume=80\nkeep-open=no\nalang=\"de,en\"\ncache=sometimes\n";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  RecordingLog recorded;
  {
    MpvClient mpv;
    ASSERT_TRUE(mpv.valid());
    SetUpMpvOptions(mpv, recorded);
    mpv.Initialize();
    EXPECT_EQ(mpv.GetDouble("volume"), 80);
    char* keepOpen = mpv_get_property_string(mpv.handle(), "keep-open");
    char* alang = mpv_get_property_string(mpv.handle(), "alang");
    EXPECT_STREQ(keepOpen, "yes");
    EXPECT_STREQ(alang, "de,en");
    mpv_free(keepOpen);
    mpv_free(alang);
  }
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir);
  const std::string file = (dir / "cinevo" / "mpv.conf").string();
  const std::vector<std::string> log = recorded.Lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Config " + file + ": 4 option(s)");
  EXPECT_EQ(log[1],
            "Config " + file + " line 2: \"keep-open\" is set by the viewer itself; ignored");
  EXPECT_EQ(log[2].rfind("Config " + file + " line 4: option cache: ", 0), 0u) << log[2];
}

// Against the mpv installed here: it takes every option the viewer sets for
// its release, and warns of none (a renamed option would be an alias it
// warns of, a missing one a refusal).
TEST(MpvOptionSetUp, ThisMpvTakesEveryOptionWithoutAWarning) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cv_mpv_release_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // no mpv.conf of the user's
  std::vector<std::string> warnings;
  {
    MpvClient mpv;
    ASSERT_TRUE(mpv.valid());
    ASSERT_EQ(mpv_request_log_messages(mpv.handle(), "warn"), 0);
    RecordingLog recorded;
    EXPECT_NO_THROW(SetUpMpvOptions(mpv, recorded));
    EXPECT_EQ(recorded.Lines(), std::vector<std::string>{});
    mpv.Initialize();
    for (;;) {
      const mpv_event* event = mpv_wait_event(mpv.handle(), 0.2);
      if (event->event_id == MPV_EVENT_NONE) break;
      if (event->event_id != MPV_EVENT_LOG_MESSAGE) continue;
      const auto* message = static_cast<const mpv_event_log_message*>(event->data);
      warnings.push_back(std::string(message->prefix) + ": " + message->text);
    }
  }
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(warnings, std::vector<std::string>{})
      << "mpv's client API " << std::hex << mpv_client_api_version();
}

}  // namespace
}  // namespace cv
