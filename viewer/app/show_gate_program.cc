// The program users run: its window is shown at once.
#include "viewer/app/show_gate.h"

namespace cv {

std::unique_ptr<ShowGate> MakeProgramShowGate() { return std::make_unique<ShowAtOnce>(); }

}  // namespace cv
