// How the viewer's window comes up. The program users run shows it at once
// (ShowAtOnce). The program's test build (CinevoViewer_test) links a gate of
// its own that can hold the show back (viewer/app/testing/show_hold.h), so
// that tests force the order of "the title opens" and "the window is shown";
// nothing of it is in the program users run.
#pragma once

#include <functional>
#include <memory>

class QDialog;

namespace cv {

class ShowGate {
 public:
  virtual ~ShowGate() = default;
  // Runs `show` now or later; the dialog's show goes through here.
  virtual void Show(std::function<void()> show) = 0;
  // Runs `dialog` modally until one of its ways out; returns its result.
  virtual int RunModal(QDialog& dialog) = 0;
};

class ShowAtOnce final : public ShowGate {
 public:
  void Show(std::function<void()> show) override;
  int RunModal(QDialog& dialog) override;
};

// The program's gate, defined once in each build of the program: ShowAtOnce
// in the one users run (show_gate_program.cc), the held one in its test build.
std::unique_ptr<ShowGate> MakeProgramShowGate();

}  // namespace cv
