// A hook for the tests that force the order of "the title opens" and "the
// viewer's window is shown": with CINEVO_TEST_HOLD_SHOW naming a FIFO in its
// environment, the viewer sets its window up but holds its show back until
// a byte arrives on that FIFO, while everything else (the title among it)
// goes on. Without the variable the window is shown at once.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace cv {

class ShowHold : public QObject {
  Q_OBJECT

 public:
  ShowHold();
  ~ShowHold() override;
  // Runs `show` now, or once the FIFO lets it.
  void Show(std::function<void()> show);
  // True until the FIFO has let the show go; every show meanwhile waits
  // for it.
  bool Holding() const { return fifo_ >= 0; }

 private:
  void Release();

  int fifo_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> show_;
};

}  // namespace cv
