/*
 * Checks the command line handler through in-memory streams. RunWith gathers the status and both
 * texts in an Outcome, which each test compares with what that kind of command line should give.
 * The version is also held against the changelog in the source tree, read as the test runs, so
 * that the two cannot drift apart.
 */
#include "viewer/app/viewer_args.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Outcome {
  // Empty when the handler lets the program run.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Runs the handler with "CinevoViewer" and `args`, catching what it prints.
Outcome RunWith(const std::vector<const char*>& args) {
  std::vector<const char*> argv{"CinevoViewer"};
  argv.insert(argv.end(), args.begin(), args.end());
  char* outBuffer = nullptr;
  char* errBuffer = nullptr;
  size_t outSize = 0;
  size_t errSize = 0;
  std::FILE* out = open_memstream(&outBuffer, &outSize);
  std::FILE* err = open_memstream(&errBuffer, &errSize);
  Outcome outcome;
  outcome.status = cv::HandleViewerArgs(static_cast<int>(argv.size()), argv.data(), out, err);
  // open_memstream brings the buffer and its size up to date only on a flush or close, so both
  // streams are closed before the texts are copied. The buffers then remain to be freed here.
  std::fclose(out);
  std::fclose(err);
  outcome.out.assign(outBuffer, outSize);
  outcome.err.assign(errBuffer, errSize);
  std::free(outBuffer);
  std::free(errBuffer);
  return outcome;
}

const std::string kUsage = "Usage: CinevoViewer [--help | --version]\n";

// The upstream version that the Debian package is built as: the newest entry
// of debian/changelog, "cinevo-viewer (1.0) unstable; ...", without an epoch
// or a Debian revision.
std::string PackageVersion() {
  std::ifstream changelog(std::string(CV_SOURCE_DIR) + "/debian/changelog");
  std::string first;
  std::getline(changelog, first);
  std::smatch found;
  // Skips an epoch and stops at the first hyphen: "(1:1.0-2)" and "(1.0)" both give "1.0". Without
  // a match the result is empty, which fails the version test.
  if (!std::regex_search(first, found, std::regex(R"(\((?:\d+:)?([^)-]+)(?:-[^)]*)?\))")))
    return "";
  return found[1];
}

TEST(ViewerArgs, NoArgumentsRunsTheViewerSilently) {
  const Outcome outcome = RunWith({});
  EXPECT_FALSE(outcome.status.has_value());
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// The version the program tells is a version number, the one the package
// carries.
TEST(ViewerArgs, VersionIsThePackagesVersion) {
  const std::string version = cv::ViewerVersion();
  // At least two numeric parts are needed: "1.0" matches, "1" does not.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+(\.\d+)+)"))) << version;
  EXPECT_EQ(version, PackageVersion());
  const Outcome outcome = RunWith({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "CinevoViewer " + version + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(ViewerArgs, HelpStartsWithTheUsageAndNamesBothOptions) {
  const Outcome outcome = RunWith({"--help"});
  EXPECT_EQ(outcome.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(outcome.out.rfind(kUsage, 0), 0u) << outcome.out;
  EXPECT_NE(outcome.out.find("--version"), std::string::npos);
  EXPECT_NE(outcome.out.find("CinevoViewer.txt"), std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

TEST(ViewerArgs, AnythingElseIsAUsageLineOnStderrAndStatusTwo) {
  // Near misses of the options, an empty argument, and valid options given together or twice.
  const std::vector<std::vector<const char*>> cases = {
      {"-h"}, {"--Help"},   {"--versions"},          {"-version"},    {"x"},
      {""},   {"-display"}, {"--version", "--help"}, {"--help", "x"}, {"--version", "--version"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = RunWith(args);
    SCOPED_TRACE(args.front());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, kUsage);
  }
}

}  // namespace
