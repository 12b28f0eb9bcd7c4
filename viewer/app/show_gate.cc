/*
 * Runs the show and the modal loop directly, holding nothing back.
 */
#include "viewer/app/show_gate.h"

#include <QDialog>

namespace cv {

void ShowAtOnce::Show(std::function<void()> show) { show(); }

int ShowAtOnce::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace cv
