// A way of keeping the screen on for tests: writes each call into a shared
// trace ("gnome hold", "gnome release", "gnome release waited", "gnome
// await") and answers as the test says: at once, or held back until
// Answer().
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "viewer/core/screen_on.h"

namespace cv {

class FakeScreenOnWay final : public ScreenOnWay {
 public:
  FakeScreenOnWay(std::string name, std::vector<std::string>& trace)
      : name_(std::move(name)), trace_(trace) {}

  // How the next holds are answered: why not (nothing: held), and whether
  // at once or only at Answer() or AwaitAnswer().
  std::optional<std::string> whyNot;
  bool answersAtOnce = true;

  bool waiting() const { return static_cast<bool>(answer_); }
  void Answer() {
    ScreenOnWay::Answer answer = std::move(answer_);
    answer_ = nullptr;
    answer(whyNot);
  }

  std::string Name() const override { return name_; }
  void Hold(ScreenOnWay::Answer answered) override {
    trace_.push_back(name_ + " hold");
    answer_ = std::move(answered);
    if (answersAtOnce) Answer();
  }
  void AwaitAnswer() override {
    trace_.push_back(name_ + " await");
    if (answer_) Answer();
  }
  void Release(bool wait) override {
    trace_.push_back(name_ + (wait ? " release waited" : " release"));
  }

 private:
  std::string name_;
  std::vector<std::string>& trace_;
  ScreenOnWay::Answer answer_;
};

}  // namespace cv
