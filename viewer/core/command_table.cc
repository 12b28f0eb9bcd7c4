/*
 * Builds the code-to-command table at compile time and answers lookups from it by index. An entry
 * carries the action to perform and how long the display stays up, so the dispatcher needs no
 * further per-code knowledge.
 */
#include "viewer/core/command_table.h"

#include <array>

namespace cv {
namespace {

constexpr int kFirstCommandCode = 2;
// The bounds size the table: 89 - 2 + 1 = 88 slots. A row with a code beyond them needs the bound
// moved too.
constexpr int kLastCommandCode = 89;

struct CodedCommand {
  int code;
  CommandEntry entry;
};

// Most keys keep the display up for four ticks; a new title for eight.
constexpr int kKey = 4;
// Used by the two rows that reopen the media.
constexpr int kNewTitle = 8;

// A last figure of 0 leaves the running countdown untouched rather than ending it.
constexpr CodedCommand kCommands[] = {
    {2, {"LEFT_KEY", CommandAction::kFastReverse, 0}},
    {3, {"RIGHT_KEY", CommandAction::kFastForward, 0}},
    {6, {"PAUSE_KEY", CommandAction::kPause, kKey}},
    {7, {"PLAY_KEY", CommandAction::kPlay, kKey}},
    {8, {"SKIP_FWD", CommandAction::kSkipForward, kKey}},
    {9, {"SKIP_BKWD", CommandAction::kSkipBack, kKey}},
    {11, {"NEXT_KEY", CommandAction::kReopen, kNewTitle}},
    {12, {"PREV_KEY", CommandAction::kReopen, kNewTitle}},
    {13, {"VOL_UP_KEY", CommandAction::kVolumeUp, kKey}},
    {14, {"VOL_DN_KEY", CommandAction::kVolumeDown, kKey}},
    {20, {"SELECT", CommandAction::kLogOnly, 0}},
    {24, {"INFO_KEY", CommandAction::kInfo, kKey}},
    {26, {"MUTE_KEY", CommandAction::kLogOnly, 0}},
    {59, {"PLAY_PAUSE_KEY", CommandAction::kPlayPause, kKey}},
    {61, {"SKIP_FWD2", CommandAction::kSkipForward, kKey}},
    {62, {"SKIP_BKWD2", CommandAction::kSkipBack, kKey}},
    {89, {"STOP_KEY", CommandAction::kStop, 0}},
};

constexpr std::size_t kTableSize = kLastCommandCode - kFirstCommandCode + 1;

// Index code - 2; unknown codes have no name.
constexpr std::array<CommandEntry, kTableSize> BuildTable() {
  std::array<CommandEntry, kTableSize> table{};
  for (const CodedCommand& command : kCommands) {
    // Code 59 goes to index 57; a repeated code would overwrite the earlier row.
    table[command.code - kFirstCommandCode] = command.entry;
  }
  return table;
}

constexpr std::array<CommandEntry, kTableSize> kTable = BuildTable();

}  // namespace

const CommandEntry* LookupCommand(std::int32_t code) {
  if (code < kFirstCommandCode || code > kLastCommandCode) return nullptr;
  const CommandEntry& entry = kTable[static_cast<std::size_t>(code - kFirstCommandCode)];
  // Code 4 is in range but has no row, so it gives null like code 90. A non-null result points
  // into the static table and stays valid for the whole run.
  return entry.name != nullptr ? &entry : nullptr;
}

}  // namespace cv
