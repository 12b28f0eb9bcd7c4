/*
 * Paints the same picture at three pixel sizes and bundles them into one QIcon, so Qt can choose a
 * close match instead of scaling a single bitmap.
 */
#include "viewer/app/viewer_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A green play triangle in a dark frame with film perforations.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap starts with undefined pixels; without the fill the rounded corners could show
  // garbage.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(20, 20, 30));
  painter.drawRoundedRect(QRectF(0, s * 0.08, s, s * 0.84), s * 0.12, s * 0.12);
  painter.setBrush(QColor(200, 200, 200));
  for (int i = 0; i < 4; ++i) {
    // Left edges run from 0.10 to 0.76 of the side, so the last hole ends at 0.88, inside the
    // frame.
    const qreal x = s * (0.1 + 0.22 * i);
    painter.drawRect(QRectF(x, s * 0.13, s * 0.12, s * 0.07));
    painter.drawRect(QRectF(x, s * 0.80, s * 0.12, s * 0.07));
  }
  QPainterPath triangle;
  triangle.moveTo(s * 0.36, s * 0.30);
  triangle.lineTo(s * 0.72, s * 0.50);
  triangle.lineTo(s * 0.36, s * 0.70);
  triangle.closeSubpath();
  painter.setBrush(QColor(0, 255, 0));
  painter.drawPath(triangle);
  return pixmap;
}

}  // namespace

QIcon ViewerIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(DrawIcon(size));
  return icon;
}
