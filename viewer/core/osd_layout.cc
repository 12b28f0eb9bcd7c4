/*
 * Computes pixel rectangles from the screen size: the title and bar stretch, the right-hand parts
 * keep their distance from the right edge.
 */
#include "viewer/core/osd_layout.h"

namespace cv {

OsdLayout LayOutOsd(int w, int h) {
  OsdLayout layout;
  layout.title = {170, 0, w - 340, 25};
  layout.position = {20, 4, 130, 22};
  layout.duration = {w - 210, 4, 130, 22};
  // At w = 1920 it ends at 20 + 1820 = 1840, level with the duration's right edge.
  layout.progress = {20, 25, w - 100, 10};
  layout.prevLabel = {w - 45, 2, 45, 16};
  layout.nextLabel = {w - 45, 20, 45, 16};
  layout.playerBelowStrip = {0, kOsdStripHeight, w, h - kOsdStripHeight};
  layout.playerOverStrip = {0, 0, w, h};
  return layout;
}

}  // namespace cv
