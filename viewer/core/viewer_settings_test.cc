// The settings file as a table: its text, the settings read, the problems.
#include "viewer/core/viewer_settings.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(ViewerSettings, LinesToSettingsAndProblems) {
  // Default settings, for rows whose text must change nothing or end where it began.
  const ViewerSettings off;
  struct Case {
    const char* text;
    ViewerSettings settings;
    std::vector<std::string> problems;
  } cases[] = {
      {"", off, {}},
      {"# nothing but a comment\n\n   \n", off, {}},
      {"display-refresh=match", {true, 0}, {}},
      {"  display-refresh =  match  # the TV's modes\r\n", {true, 0}, {}},
      {"display-refresh=match\ndisplay-refresh=off\n", off, {}},
      {"display-refresh-delay=3", {false, 3000}, {}},
      {"display-refresh-delay=2.5\ndisplay-refresh=match", {true, 2500}, {}},
      {"display-refresh-delay=0", off, {}},
      {"display-refresh-delay=10", {false, 10000}, {}},
      // A bad line costs that line; the others still count.
      {"display-refresh=yes\ndisplay-refresh-delay=4",
       {false, 4000},
       {"line 1: display-refresh is off or match, not \"yes\""}},
      {"display-refresh=match\ndisplay-refresh=Match",
       {true, 0},
       {"line 2: display-refresh is off or match, not \"Match\""}},
      {"display-refresh-delay=11",
       off,
       {"line 1: display-refresh-delay is 0 to 10 seconds, not \"11\""}},
      {"display-refresh-delay=10.5",
       off,
       {"line 1: display-refresh-delay is 0 to 10 seconds, not \"10.5\""}},
      {"display-refresh-delay=-1",
       off,
       {"line 1: display-refresh-delay is 0 to 10 seconds, not \"-1\""}},
      {"display-refresh-delay=2s",
       off,
       {"line 1: display-refresh-delay is 0 to 10 seconds, not \"2s\""}},
      {"display-refresh-delay=",
       off,
       {"line 1: display-refresh-delay is 0 to 10 seconds, not \"\""}},
      {"display-refresh-delay=99999999999999999999",
       off,
       {"line 1: display-refresh-delay is 0 to 10 seconds, not \"99999999999999999999\""}},
      {"\nvideo-sync=display-resample\n", off, {"line 2: unknown key \"video-sync\""}},
      {"display-refresh match", off, {"line 1: \"display-refresh match\" is not key=value"}},
      {"=match", off, {"line 1: no key before \"=\""}},
  };
  for (const Case& c : cases) {
    const ParsedViewerSettings parsed = ParseViewerSettings(c.text);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the printed text
    // tells which row failed.
    EXPECT_EQ(parsed.settings, c.settings) << c.text;
    EXPECT_EQ(parsed.problems, c.problems) << c.text;
  }
}

TEST(ViewerSettings, PathFromTheEnvironment) {
  EXPECT_EQ(ViewerSettingsPath("/cfg", "/home/u"), "/cfg/cinevo/cinevo.conf");
  // A relative XDG_CONFIG_HOME is passed over for HOME, just as a null one is in the next check.
  EXPECT_EQ(ViewerSettingsPath("relative", "/home/u"), "/home/u/.config/cinevo/cinevo.conf");
  EXPECT_EQ(ViewerSettingsPath(nullptr, "/home/u"), "/home/u/.config/cinevo/cinevo.conf");
  // With neither variable there is no path, and the result is empty rather than a relative file
  // name.
  EXPECT_EQ(ViewerSettingsPath(nullptr, nullptr), "");
}

}  // namespace
}  // namespace cv
