// A dialog view for tests: keeps what the viewer set on each control and
// records every call, in order, into a shared trace ("view: ...").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "viewer/dialog_view.h"

namespace cv {

// The last values set on one control; an empty optional means that the font or background was
// never set.
struct FakeControl {
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = true;  // the strip's controls are visible from creation
  std::string text;
  int rangeLower = 0, rangeUpper = 100, pos = 0;
  std::optional<OsdFont> font;
  std::optional<std::uint32_t> background;
};

// Each override records its call first and then stores the values, so a test can check the order
// of calls or the end state. No argument is checked or refused.
class FakeDialogView : public DialogView {
 public:
  // The trace is not owned and must outlive the view. With null nothing is recorded, but the state
  // is still kept.
  explicit FakeDialogView(std::vector<std::string>* trace) : trace_(trace) {}

  // An entry appears with the defaults above when an id is first used, also when a test reads it
  // through operator[].
  std::map<int, FakeControl> controls;
  // Only timers running now: starting one again replaces its interval, and stopping it removes the
  // entry.
  std::map<int, int> runningTimers;  // id -> milliseconds
  // Empty until EndDialog is called; a later call replaces the result.
  std::optional<int> endResult;
  std::string aboutMenuText;
  bool iconSet = false;
  bool shown = false;
  int x = 0, y = 0, width = 0, height = 0;

  void AppendAboutMenuEntry(const std::string& text) override {
    Record("AppendAboutMenuEntry(" + text + ")");
    aboutMenuText = text;
  }
  void SetControlFont(int id, const OsdFont& font) override {
    Record("SetControlFont(" + std::to_string(id) + "," + font.face + "," + std::to_string(font.weight) +
           "," + std::to_string(font.pixelHeight) + ")");
    controls[id].font = font;
  }
  void SetWindowIcon() override {
    Record("SetWindowIcon");
    iconSet = true;
  }
  void ShowOnTop(int nx, int ny, int w, int h) override {
    Record("ShowOnTop(" + Numbers({nx, ny, w, h}) + ")");
    shown = true;
    x = nx, y = ny, width = w, height = h;
  }
  void MoveControl(int id, int nx, int ny, int w, int h) override {
    Record("MoveControl(" + Numbers({id, nx, ny, w, h}) + ")");
    FakeControl& control = controls[id];
    control.x = nx, control.y = ny, control.width = w, control.height = h;
  }
  void ShowControl(int id, int showCmd) override {
    Record("ShowControl(" + Numbers({id, showCmd}) + ")");
    // Zero is the hide command; every other value counts as visible.
    controls[id].visible = showCmd != 0;
  }
  void SetControlText(int id, const std::string& text) override {
    Record("SetControlText(" + std::to_string(id) + "," + text + ")");
    controls[id].text = text;
  }
  void SetProgressRange(int id, int lower, int upper) override {
    Record("SetProgressRange(" + Numbers({id, lower, upper}) + ")");
    controls[id].rangeLower = lower;
    controls[id].rangeUpper = upper;
  }
  void SetProgressPos(int id, int pos) override {
    Record("SetProgressPos(" + Numbers({id, pos}) + ")");
    controls[id].pos = pos;
  }
  void SetProgressBackground(int id, std::uint32_t colour) override {
    // The cast makes colours with the top bit set appear negative in the trace, 0xFFFFFFFF as -1;
    // the stored value stays unsigned.
    Record("SetProgressBackground(" + Numbers({id, static_cast<int>(colour)}) + ")");
    controls[id].background = colour;
  }
  void StartTimer(int id, int milliseconds) override {
    Record("StartTimer(" + Numbers({id, milliseconds}) + ")");
    runningTimers[id] = milliseconds;
  }
  void StopTimer(int id) override {
    Record("StopTimer(" + std::to_string(id) + ")");
    runningTimers.erase(id);
  }
  void EndDialog(int result) override {
    Record("EndDialog(" + std::to_string(result) + ")");
    endResult = result;
  }

 private:
  static std::string Numbers(std::initializer_list<int> values) {
    std::string text;
    // The text is empty only before the first number, so commas fall between values: {3, 250}
    // gives "3,250".
    for (int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
  }
  void Record(const std::string& call) {
    if (trace_) trace_->push_back("view: " + call);
  }
  std::vector<std::string>* trace_;
};

}  // namespace cv
