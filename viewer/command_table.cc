/*
 * Spreads a short list of coded commands over a dense array at compile time, so that a lookup is a
 * range check and one index. Codes without a row keep an empty entry, which the lookup reports as
 * null.
 */
#include "viewer/command_table.h"

#include <array>

namespace cv {
namespace {

struct CodedCommand {
  int code;
  CommandEntry entry;
};

// Rows may stand in any order, since each carries its code; with a duplicate code the later row
// would win.
constexpr CodedCommand kCommands[] = {
    {2, {"LEFT_KEY", CommandAction::kFastReverse}},
    {3, {"RIGHT_KEY", CommandAction::kFastForward}},
    {6, {"PAUSE_KEY", CommandAction::kPause}},
    {7, {"PLAY_KEY", CommandAction::kPlay}},
    {8, {"SKIP_FWD", CommandAction::kSkipForward}},
    {9, {"SKIP_BKWD", CommandAction::kSkipBack}},
    {11, {"NEXT_KEY", CommandAction::kReopen}},
    {12, {"PREV_KEY", CommandAction::kReopen}},
    {13, {"VOL_UP_KEY", CommandAction::kVolumeUp}},
    {14, {"VOL_DN_KEY", CommandAction::kVolumeDown}},
    {20, {"SELECT", CommandAction::kLogOnly}},
    {24, {"INFO_KEY", CommandAction::kInfo}},
    {26, {"MUTE_KEY", CommandAction::kLogOnly}},
    {59, {"PLAY_PAUSE_KEY", CommandAction::kPlayPause}},
    {61, {"SKIP_FWD2", CommandAction::kSkipForward}},
    {62, {"SKIP_BKWD2", CommandAction::kSkipBack}},
    {89, {"STOP_KEY", CommandAction::kStop}},
};

constexpr std::size_t kTableSize = kLastCommandCode - kFirstCommandCode + 1;

// Index code - 2; unknown codes have no name.
constexpr std::array<CommandEntry, kTableSize> BuildTable() {
  // Value-initialised, so gaps hold a null name, the mark LookupCommand tests for.
  std::array<CommandEntry, kTableSize> table{};
  for (const CodedCommand& command : kCommands) {
    // Evaluated at compile time: a code outside the table's range stops the build.
    table[command.code - kFirstCommandCode] = command.entry;
  }
  return table;
}

constexpr std::array<CommandEntry, kTableSize> kTable = BuildTable();

}  // namespace

const CommandEntry* LookupCommand(std::int32_t code) {
  // Checked before the subtraction, as a negative index would turn into a huge size_t.
  if (code < kFirstCommandCode || code > kLastCommandCode) return nullptr;
  const CommandEntry& entry = kTable[static_cast<std::size_t>(code - kFirstCommandCode)];
  return entry.name != nullptr ? &entry : nullptr;
}

}  // namespace cv
