// The viewer's colours and the About menu's text.
#pragma once

#include <cstdint>

namespace cv {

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
