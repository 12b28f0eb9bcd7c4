// The wait for the display to settle after a switch of its mode, on a
// single-shot Qt timer of the UI thread.
#pragma once

#include <QTimer>
#include <functional>

#include "viewer/core/refresh_match.h"

namespace cv {

class QtSettleTimer final : public SettleTimer {
 public:
  QtSettleTimer();
  void Start(int milliseconds, std::function<void()> then) override;
  void Cancel() override;

 private:
  QTimer timer_;
  std::function<void()> then_;
};

}  // namespace cv
