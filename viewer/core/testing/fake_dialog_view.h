// A dialog view for tests: keeps the last frame the viewer showed and what
// else it asked of the window, and records every call, in order, into a
// shared trace ("view: ...").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "viewer/core/dialog_view.h"

namespace cv {

class FakeDialogView : public DialogView {
 public:
  explicit FakeDialogView(std::vector<std::string>* trace) : trace_(trace) {}

  OsdFrame frame;                            // the last frame shown; a new dialog's until then
  std::map<ViewerTimer, int> runningTimers;  // -> milliseconds
  bool ended = false;
  std::string aboutMenuText;
  bool iconSet = false;
  std::optional<std::pair<int, int>> fullScreen;  // width, height
  std::optional<std::pair<int, int>> origin;      // x, y of the covered monitor

  void AppendAboutMenuEntry(const std::string& text) override {
    Record("AppendAboutMenuEntry(" + text + ")");
    aboutMenuText = text;
  }
  void SetWindowIcon() override {
    Record("SetWindowIcon");
    iconSet = true;
  }
  void ShowOnTop(int x, int y, int width, int height) override {
    Record("ShowOnTop(" + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(width) + "," + std::to_string(height) + ")");
    origin = {x, y};
    fullScreen = {width, height};
  }
  void ShowFrame(const OsdFrame& shown) override {
    Record("ShowFrame");
    frame = shown;
  }
  void StartTimer(ViewerTimer timer, int milliseconds) override {
    Record("StartTimer(" + std::to_string(milliseconds) + ")");
    runningTimers[timer] = milliseconds;
  }
  void StopTimer(ViewerTimer timer) override {
    Record(timer == ViewerTimer::kSupervise ? "StopTimer(supervise)" : "StopTimer(command poll)");
    runningTimers.erase(timer);
  }
  void EndDialog() override {
    Record("EndDialog");
    ended = true;
  }

 private:
  void Record(const std::string& call) {
    if (trace_) trace_->push_back("view: " + call);
  }
  std::vector<std::string>* trace_;
};

}  // namespace cv
