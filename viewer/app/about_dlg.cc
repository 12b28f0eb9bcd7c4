/*
 * Lays out the About box by hand instead of with a Qt layout: the constructor creates the icon,
 * version line and OK button as children of the dialog and places them at pixel positions
 * converted from dialog units.
 */
#include "viewer/app/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QRect>

#include "viewer/app/viewer_args.h"

namespace {

// Dialog units of an 8-point "MS Sans Serif" dialog: a quarter of the
// average character width across, an eighth of the character height down.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// Multiplies before dividing, so truncation happens once, at the end: 235 by 55 units give 352 by
// 89 pixels.
QRect DialogUnits(int x, int y, int width, int height) {
  return QRect(x * kBaseUnitX / 4, y * kBaseUnitY / 8, width * kBaseUnitX / 4,
               height * kBaseUnitY / 8);
}

}  // namespace

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About CinevoViewer"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  setFixedSize(DialogUnits(0, 0, 235, 55).size());

  auto* iconLabel = new QLabel(this);
  iconLabel->setPixmap(icon.pixmap(32, 32));
  // Only the position is converted, (11, 17) to pixel (16, 27); the size stays in pixels to match
  // the pixmap.
  iconLabel->setGeometry(QRect(DialogUnits(11, 17, 0, 0).topLeft(), QSize(32, 32)));

  auto* text = new QLabel(
      QStringLiteral("CinevoViewer Version ") + QString::fromUtf8(cv::ViewerVersion()), this);
  text->setTextFormat(Qt::PlainText);
  text->setGeometry(DialogUnits(40, 10, 119, 8));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  ok->setGeometry(DialogUnits(178, 7, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
