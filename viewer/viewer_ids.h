// Identifiers, timer ids, colours and fixed texts of the viewer's dialogs.
#pragma once

#include <cstdint>

namespace cv {

// Dialog templates, strings, icon and menu command.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_VIEWER_DIALOG = 102;
inline constexpr int IDI_VIEWER = 128;
inline constexpr int IDM_ABOUTBOX = 16;

// Controls of IDD_VIEWER_DIALOG.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_PLAYER = 1002;
inline constexpr int IDC_TITLE = 1006;
inline constexpr int IDC_PLAY_PROGRESS = 1009;
inline constexpr int IDC_DURATION = 1010;
inline constexpr int IDC_POSITION = 1011;
inline constexpr int IDC_DOWNLOAD_PROGRESS = 1012;
inline constexpr int IDC_PREV_LABEL = 1013;
inline constexpr int IDC_NEXT_LABEL = 1014;

// Window timers of the viewer dialog.
inline constexpr int IDT_SUPERVISE = 1;
inline constexpr int IDT_COMMAND_POLL = 2;
inline constexpr int kSuperviseMilliseconds = 1000;
inline constexpr int kCommandPollMilliseconds = 250;

// Height of the on-screen strip above the player.
inline constexpr int kOsdStripHeight = 45;

// Colours as Windows colour values: red in the lowest byte, blue in the third.
inline constexpr std::uint32_t RGB(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16);
}
inline constexpr int GetRValue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GetGValue(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int GetBValue(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

inline constexpr std::uint32_t kDialogBackgroundColour = RGB(0, 0, 0);
inline constexpr std::uint32_t kDialogTextColour = RGB(0, 0, 0);
inline constexpr std::uint32_t kOsdTextColour = RGB(0, 255, 0);
inline constexpr std::uint32_t kPlayProgressBackground = RGB(0, 0, 60);

inline constexpr const char* kAboutMenuText = "&About CinevoViewer...";

}  // namespace cv
