/*
 * Runs the start-position store's host operations on files in temporary directories and compares
 * results, log lines, the number of file opens and the bytes left at the end. Scenarios that
 * differ only in data are rows of one table: small helpers build the steps, RunStep carries out
 * one, and the test body measures around it. The steps of a row share one store, so the record
 * cached by one step decides whether the next opens the file, and their order matters. Separate
 * tests cover the 255-byte path limit and the 254-byte log line limit.
 */
#include "bridge/start_pos_store.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/testing/start_pos_test_support.h"

namespace cv::store_test {
namespace {

// ---- the table ------------------------------------------------------------------

struct Step {
  // A new kind also needs a branch in RunStep, whose switch has no default.
  enum Kind { kGet, kTitle, kSet, kSave, kRemoveFile } kind;
  std::string id, title, extra;
  std::int32_t value = 0;        // kGet: the expected result; kSave: the block's position
  std::string wantTitle;         // kTitle
  // A failed attempt counts as well: looking up a key while the file is missing expects 1.
  int opens = -1;                // files this step opens (or creates); -1: not checked
  std::vector<std::string> log;  // when given: exactly the lines of this step
};

// This and the helpers below fill Step by position, so adding or moving a field there means
// changing each of them.
Step Get(std::string id, std::int32_t want, int opens = -1, std::vector<std::string> log = {}) {
  return {Step::kGet, id, "", "", want, "", opens, log};
}
Step Title(std::string id, std::string want, int opens = -1, std::vector<std::string> log = {}) {
  return {Step::kTitle, id, "", "", 0, want, opens, log};
}
// Opens stay unchecked here because they vary: a key already in the cache needs no lookup open,
// and a missing file costs a failed open for the lookup, a failed open for the write and then a
// creation.
Step Set(std::string id, std::string title, std::string extra, std::vector<std::string> log = {}) {
  return {Step::kSet, id, title, extra, 0, "", -1, log};
}
Step Save(std::string id, std::string title, std::string extra, std::int32_t blockPos,
          std::vector<std::string> log = {}) {
  return {Step::kSave, id, title, extra, blockPos, "", -1, log};
}
// The file is removed behind the store's back, without going through its Env, so the store opens
// nothing and its cached record survives.
Step RemoveFile() { return {Step::kRemoveFile, "", "", "", 0, "", 0, {}}; }

enum class DirForm { kPlain, kTrailingSlash, kEmptyMeansCurrent };

// One scenario, played from start to end against its own directory and its own store.
struct StoreCase {
  const char* name;
  // Presence is what counts: an empty string that is present still writes a file, which differs
  // from having none.
  std::optional<std::string> initial;  // file bytes before the first step; none: no file
  std::vector<Step> steps;
  std::optional<std::vector<Rec>> final;  // none: the file must not exist
  // Bytes expected after the last whole record, for an incomplete tail that the steps must not
  // disturb.
  std::string finalTail = "";
  DirForm dir = DirForm::kPlain;
};

const std::string kTitle124(124, 'z');  // a foreign title without terminator

// U+1F3AC as this version stores it, and as earlier versions stored what the
// JVM handed them (modified UTF-8: its two surrogate halves).
const std::string kClapper = "\xF0\x9F\x8E\xAC";
// U+1F3AC is the surrogate pair D83C DFAC, and modified UTF-8 codes each half in three bytes. The
// high half alone stands for a title cut between the halves: 116 letters plus these 3 bytes make
// 119, and such a title must read back as just the 116 letters.
const std::string kClapperHigh = "\xED\xA0\xBC";
const std::string kClapperPair = kClapperHigh + "\xED\xBE\xAC";

// Records 1..count, enough to be read in several pieces; `last` replaces the
// last of them and `more` follows.
std::vector<Rec> ManyRecords(int count, std::optional<Rec> last = {},
                             std::optional<Rec> more = {}) {
  // The store reads 32 records at a time, so 70 records arrive as 32, 32 and 6. Keys 32 and 33 lie
  // on either side of the first join, and 65 is the first record of the last piece.
  std::vector<Rec> records;
  for (int key = 1; key <= count; ++key)
    records.push_back({key, key * 10, "", "T" + std::to_string(key)});
  // Replacing the last record needs a count of at least 1, as back() on an empty vector is
  // undefined.
  if (last) records.back() = *last;
  if (more) records.push_back(*more);
  return records;
}

// A lookup expects 0 opens when its key is the one in the cache and 1 otherwise. A scan decodes
// every record it passes into the cache, so a miss leaves the last whole one there: with records 1
// and 2, Get 9 opens once and returns 0, and Get 2 then answers 20 with no open. A failed open
// leaves the cache as it was. A title lookup that finds its record logs two lines, the inner one
// with the numeric key first; a miss logs just the outer one.
const StoreCase kCases[] = {
    {"zero id hits the zeroed cache without opening the file",
     std::nullopt,
     {Get("0", 0, 0, {"GetStartPos 0 returning 0"}), Get("", 0, 0), Get("abc", 0, 0),
      Title("0", "", 0, {"GetStartPosTitle 0 ", "GetStartPosTitle returning "})},
     std::nullopt},
    {"missing file: -1, empty title; the first save creates the file and stores",
     std::nullopt,
     {Get("5", -1, 1, {"GetStartPos 5 returning -1"}),
      Title("5", "", 1, {"GetStartPosTitle returning "}),
      Save("5", "Film", "x", 300, {"SavePlayerStartPos 5 Film setting 300"}),
      Get("5", 300, 0, {"GetStartPos 5 returning 300"})},
     std::vector<Rec>{{5, 300, "x", "Film"}}},
    {"the cache answers for the last title stored even after the file is gone",
     std::nullopt,
     {Save("5", "A", "", 10), Save("6", "B", "", 20), RemoveFile(), Get("6", 20, 0),
      Title("6", "B", 0, {"GetStartPosTitle 6 B", "GetStartPosTitle returning B"}),
      Get("5", -1, 1)},
     std::nullopt},
    {"a known key is rewritten in place, a new key appended",
     Bytes({{1, 10, "a", "One"}, {2, 20, "b", "Two"}, {3, 30, "c", "Three"}}),
     {Save("2", "Two again", "bb", 99), Save("4", "Four", "d", 40), Get("3", 30, 1),
      Get("2", 99, 1)},
     std::vector<Rec>{{1, 10, "a", "One"},
                      {2, 99, "bb", "Two again"},
                      {3, 30, "c", "Three"},
                      {4, 40, "d", "Four"}}},
    {"a miss leaves the last record in the cache",
     Bytes({{1, 10, "", "One"}, {2, 20, "", "Two"}}),
     {Get("9", 0, 1), Get("2", 20, 0), Title("2", "Two", 0), Title("9", "", 1)},
     std::vector<Rec>{{1, 10, "", "One"}, {2, 20, "", "Two"}}},
    {"SetStartPos keeps the stored position and replaces the texts",
     Bytes({{7, 50, "oldextra", "Old"}}),
     {Set("7", "New", "nx", {"SetStartPos New setting 50"}), Get("7", 50, 0)},
     std::vector<Rec>{{7, 50, "nx", "New"}}},
    {"SetStartPos for an unknown key appends position 0",
     Bytes({{7, 50, "", "Seven"}}),
     {Set("8", "Eight", "", {"SetStartPos Eight setting 0"})},
     std::vector<Rec>{{7, 50, "", "Seven"}, {8, 0, "", "Eight"}}},
    {"SetStartPos on a missing file logs -1 and creates the record at 0",
     std::nullopt,
     {Set("8", "Eight", "e", {"SetStartPos Eight setting -1"}), Get("8", 0, 0)},
     std::vector<Rec>{{8, 0, "e", "Eight"}}},
    {"a foreign file with a key twice: the first record wins, reads and writes",
     Bytes({{5, 10, "", "First"}, {5, 20, "", "Second"}}),
     {Get("5", 10, 1), Title("5", "First", 0), Save("5", "Again", "", 30), Get("5", 30, 0)},
     std::vector<Rec>{{5, 30, "", "Again"}, {5, 20, "", "Second"}}},
    {"extra text: 7 bytes terminated, 8 and 15 bytes keep exactly 8",
     Bytes({}),
     {Save("1", "Seven", "1234567", 1), Save("2", "Eight", "12345678", 2),
      Save("3", "Fifteen", "123456789012345", 3), Title("1", "Seven", 1), Title("2", "Eight", 1),
      Title("3", "Fifteen", 1)},
     std::vector<Rec>{
         {1, 1, "1234567", "Seven"}, {2, 2, "12345678", "Eight"}, {3, 3, "12345678", "Fifteen"}}},
    {"an incomplete tail is ignored by lookups and overwritten by an append",
     Bytes({{1, 10, "", "One"}, {2, 20, "", "Two"}}) + Bytes({{3, 30, "", "Tail"}}).substr(0, 60),
     {Get("3", 0, 1), Get("3", 0, 1), Title("3", "", 1), Save("1", "One again", "", 11),
      Get("3", 0, 1), Save("4", "Four", "", 40)},
     std::vector<Rec>{{1, 11, "", "One again"}, {2, 20, "", "Two"}, {4, 40, "", "Four"}}},
    {"an in-place rewrite leaves an incomplete tail alone",
     Bytes({{1, 10, "", "One"}}) + std::string(5, '\x7f'),
     {Save("1", "Uno", "", 12)},
     std::vector<Rec>{{1, 12, "", "Uno"}},
     std::string(5, '\x7f')},
    {"a long file is scanned whole, across its read pieces",
     Bytes(ManyRecords(70)),
     {Get("32", 320, 1), Get("33", 330, 1), Get("65", 650, 1), Title("70", "T70", 1),
      Save("69", "T69", "", 690), Save("70", "Seventy", "", 7), Save("71", "New", "", 71)},
     ManyRecords(70, Rec{70, 7, "", "Seventy"}, Rec{71, 71, "", "New"})},
    {"records written before in modified UTF-8 keep their positions and read back as the same "
     "characters; a rewrite stays in place and stores standard UTF-8",
     Bytes({{1, 100, "x", "Film " + kClapperPair},
            {2, 200, "", std::string(116, 't') + kClapperHigh}}),
     {Title("1", "Film " + kClapper, 1,
            {"GetStartPosTitle 1 Film " + kClapper, "GetStartPosTitle returning Film " + kClapper}),
      Get("1", 100, 0), Title("2", std::string(116, 't'), 1), Get("2", 200, 0),
      Set("1", "Film " + kClapper, "y", {"SetStartPos Film " + kClapper + " setting 100"}),
      Title("1", "Film " + kClapper, 0), Get("1", 100, 0)},
     std::vector<Rec>{{1, 100, "y", "Film " + kClapper},
                      {2, 200, "", std::string(116, 't') + kClapperHigh}}},
    {"a stored title longer than 119 bytes comes back cut",
     Bytes({{5, 1, "", kTitle124}}),
     {Title("5", std::string(119, 'z'), 1)},
     std::vector<Rec>{{5, 1, "", kTitle124}}},
    {"over-long texts are cut to the field widths",
     std::nullopt,
     {Save("5", std::string(300, 't'), std::string(40, 'e'), 7),
      Title("5", std::string(119, 't'), 0)},
     std::vector<Rec>{{5, 7, "eeeeeeee", std::string(119, 't')}}},
    {"a trailing separator still names the file in the directory",
     std::nullopt,
     {Save("5", "Film", "", 9), Save("6", "Other", "", 8), Get("5", 9, 1)},
     std::vector<Rec>{{5, 9, "", "Film"}, {6, 8, "", "Other"}},
     "",
     DirForm::kTrailingSlash},
    {"an empty directory means the current directory",
     Bytes({{5, 3, "", "Here"}}),
     {Get("5", 3, 1), Save("6", "Six", "", 6)},
     std::vector<Rec>{{5, 3, "", "Here"}, {6, 6, "", "Six"}},
     "",
     DirForm::kEmptyMeansCurrent},
};

void RunStep(StartPosStore& store, const std::string& dir, const TempDir& tmp, const Step& step) {
  switch (step.kind) {
    case Step::kGet:
      EXPECT_EQ(store.GetStartPos(dir.c_str(), step.id.c_str()), step.value);
      break;
    case Step::kTitle: {
      char result[kTitleBufferSize];
      // The filler makes a buffer the store never wrote differ from an empty title, which must
      // come from a terminator the store put there.
      std::memset(result, '#', sizeof result);
      store.GetStartPosTitle(dir.c_str(), step.id.c_str(), result);
      EXPECT_EQ(std::string(result), step.wantTitle);
      break;
    }
    case Step::kSet:
      store.SetStartPos(dir.c_str(), step.id.c_str(), step.title.c_str(), step.extra.c_str());
      break;
    case Step::kSave:
      // The store calls this twice, for the log line and for the record; both calls give the same
      // value here.
      store.SavePlayerStartPos(dir.c_str(), step.id.c_str(), step.title.c_str(), step.extra.c_str(),
                               [&] { return step.value; });
      break;
    case Step::kRemoveFile:
      // A failure here returns from RunStep alone; the remaining steps of the case still run.
      ASSERT_TRUE(fs::remove(tmp.store()));
      break;
  }
}

TEST(StartPosStore, StoreSequences) {
  for (const StoreCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    if (c.initial) WriteBytes(tmp.store(), *c.initial);
    std::string dir = tmp.path().string();
    const fs::path cwd = fs::current_path();
    // The store adds its own separator to any non-empty directory, so the path gets a double
    // slash, which POSIX resolves like a single one.
    if (c.dir == DirForm::kTrailingSlash) dir += "/";
    // With an empty directory the store opens the bare file name, which resolves against the
    // current directory. That is state of the whole process, hence the saved cwd.
    if (c.dir == DirForm::kEmptyMeansCurrent) {
      dir.clear();
      fs::current_path(tmp.path());
    }

    ProbeEnv files;
    // A new store for each case starts with a zeroed cache, so nothing read in an earlier case can
    // answer here.
    StartPosStore store(files);
    TakeLog();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      // The counter runs on through the whole case, so a step is judged by the difference.
      const int opensBefore = files.opens;
      RunStep(store, dir, tmp, step);
      // Taken even when the step expects no particular lines, so that they do not show up in the
      // next step's log.
      const std::vector<std::string> log = TakeLog();
      if (step.opens >= 0) {
        EXPECT_EQ(files.opens - opensBefore, step.opens);
      }
      // An empty list means unchecked, so a step cannot use it to demand silence.
      if (!step.log.empty()) {
        EXPECT_EQ(log, step.log);
      }
    }
    // Restored before the next case, which saves the current directory again as its own starting
    // point.
    if (c.dir == DirForm::kEmptyMeansCurrent) fs::current_path(cwd);

    if (c.final) {
      ExpectFile(ReadBytes(tmp.store()), *c.final, c.finalTail);
    } else {
      EXPECT_FALSE(fs::exists(tmp.store()));
    }
  }
}

// The path is never cut into another file's name: 255 bytes are used, 256
// are not opened at all.
TEST(StartPosStore, PathLongerThan255BytesIsNeverOpened) {
  TempDir tmp;
  const std::string base = tmp.path().string() + "/";
  // 13 bytes of name and the separator make 14, which leaves 241 bytes for a directory that fits
  // and 242 for one that is too long. The unsigned subtractions below need a base shorter than 241
  // bytes.
  const std::size_t nameLength = std::strlen(kStoreFileName) + 1;  // "/CinevoWiz.bin"
  const std::string fits = base + std::string(255 - nameLength - base.size(), 'f');
  const std::string tooLong = base + std::string(256 - nameLength - base.size(), 'l');
  ASSERT_TRUE(fs::create_directory(fits));
  ASSERT_TRUE(fs::create_directory(tooLong));
  // What the too-long path would name if it were cut to 255 bytes.
  const std::string decoy = Bytes({{5, 77, "", "Decoy"}});
  // Cutting 256 bytes to 255 drops just the final "n". The decoy holds key 5 at 77, so a store
  // that opened the cut path would return 77 instead of -1.
  WriteBytes(tooLong + "/CinevoWiz.bi", decoy);

  ProbeEnv files;
  StartPosStore store(files);
  TakeLog();
  store.SavePlayerStartPos(fits.c_str(), "5", "Fits", "", [] { return 12; });
  ExpectFile(ReadBytes(fits + "/CinevoWiz.bin"), {{5, 12, "", "Fits"}});
  TakeLog();

  // The first store has key 5 in its cache and would answer 12 without looking at the path at all.
  StartPosStore fresh(files);
  const int opensBefore = files.opens;
  EXPECT_EQ(fresh.GetStartPos(tooLong.c_str(), "5"), -1);
  char title[kTitleBufferSize];
  fresh.GetStartPosTitle(tooLong.c_str(), "5", title);
  EXPECT_STREQ(title, "");
  fresh.SavePlayerStartPos(tooLong.c_str(), "5", "Lost", "", [] { return 13; });
  // The path is refused before the Env is asked, so neither the lookups nor the save count as an
  // attempt, and no creation is tried.
  EXPECT_EQ(files.opens, opensBefore);
  EXPECT_EQ(ReadBytes(tooLong + "/CinevoWiz.bi"), decoy);
  EXPECT_FALSE(fs::exists(tooLong + "/CinevoWiz.bin"));
  const std::vector<std::string> log = TakeLog();
  ASSERT_FALSE(log.empty());
  // This line has 33 bytes of text and a 256-byte path, 289 in all. It must appear whole, because
  // the store formats it in a larger buffer instead of the one that cuts ordinary lines at 254.
  EXPECT_EQ(log.back(), "SetStartPos: Unable to open file " + tooLong + "/CinevoWiz.bin");
}

// A log line longer than 254 bytes is cut after its last whole character:
// here a two-byte character would straddle the limit and is left out whole.
TEST(StartPosStore, ALongLogLineIsCutBetweenWholeCharacters) {
  TempDir tmp;
  ProbeEnv files;
  StartPosStore store(files);
  TakeLog();
  const std::string prefix = "GetStartPos " + std::string(241, 'a');  // 253 bytes
  // Dropping the 12 bytes of "GetStartPos " leaves the 241 letters. The two-byte character would
  // then take bytes 254 and 255 of the line, so only its first half would fit.
  const std::string id = prefix.substr(12) + "\xC3\xA9" + "z";
  store.GetStartPos(tmp.path().string().c_str(), id.c_str());
  const std::vector<std::string> log = TakeLog();
  // The directory has no store file, but a lookup that cannot open it logs nothing about that, so
  // the result line stands alone.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], prefix);
}

}  // namespace
}  // namespace cv::store_test
