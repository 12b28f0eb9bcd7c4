// What the viewer's decisions need of the dialog window: the controls of the
// on-screen strip, the player's window, the timers and the end of the dialog.
// The Qt dialog implements it; tests use a recording fake.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

struct OsdFont {
  std::string face;
  int weight = 400;      // 400 normal, 700 bold
  int pixelHeight = 0;   // 0: the platform's default height
  bool operator==(const OsdFont&) const = default;
};

class DialogView {
 public:
  virtual ~DialogView() = default;

  // Offers the About box under this text in the window's menu.
  virtual void AppendAboutMenuEntry(const std::string& text) = 0;
  virtual void SetControlFont(int id, const OsdFont& font) = 0;
  virtual void SetWindowIcon() = 0;
  // Shows the dialog, on top, at this rectangle (the whole screen).
  virtual void ShowOnTop(int x, int y, int width, int height) = 0;
  // Moves a control (the player included) without changing the stacking.
  virtual void MoveControl(int id, int x, int y, int width, int height) = 0;
  // SW_HIDE hides, any other show command shows.
  virtual void ShowControl(int id, int showCmd) = 0;
  virtual void SetControlText(int id, const std::string& text) = 0;
  virtual void SetProgressRange(int id, int lower, int upper) = 0;
  virtual void SetProgressPos(int id, int pos) = 0;
  virtual void SetProgressBackground(int id, std::uint32_t colour) = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
  // Ends the dialog with this result (IDOK, IDCANCEL).
  virtual void EndDialog(int result) = 0;
};

}  // namespace cv
