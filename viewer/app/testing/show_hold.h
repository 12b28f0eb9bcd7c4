// The show gate of the viewer's test build (CinevoViewer_test): with
// CINEVO_TEST_HOLD_SHOW naming a FIFO in its environment, the viewer sets its
// window up but holds its show back, while everything else (the title among
// it) goes on. Without the variable, or when the FIFO cannot be opened, the
// window is shown at once, as in the program users run.
//
// The hold ends at the first byte on the FIFO, or when the writers it has had
// close without writing one (its end-of-file: the FIFO reads as readable from
// then on, so waiting on would only spin). Before any writer has opened it,
// and while one has it open without writing, the show waits. A test that
// keeps its end open until it writes (or until the viewer has ended) thus
// decides the moment of the show; one that dies lets the viewer show.
#pragma once

#include <functional>
#include <memory>

#include "viewer/app/show_gate.h"

class QSocketNotifier;

namespace cv {

class ShowHold final : public ShowGate {
 public:
  explicit ShowHold(const char* fifoPath);
  ~ShowHold() override;
  ShowHold(const ShowHold&) = delete;
  ShowHold& operator=(const ShowHold&) = delete;

  // Runs `show` now, or once the FIFO lets it.
  void Show(std::function<void()> show) override;
  // While the show is held back, a loop that ends with the dialog, shown or
  // not: exec() would show it at once, and its loop ends only as a shown
  // dialog hides, so a way out taken before the show would never end it.
  int RunModal(QDialog& dialog) override;
  // True until the FIFO has let the show go.
  bool Holding() const { return fifo_ >= 0; }

 private:
  void OnReadable();
  void Release();

  int fifo_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> show_;
};

}  // namespace cv
