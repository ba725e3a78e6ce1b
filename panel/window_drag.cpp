/*
 * The three functions share `drag.what`: the press claims it for the window, and moves test it.
 */
#include "panel/window_drag.h"

namespace orvane {

void WindowDragPress(PanelState& s) { s.drag.what = Drag::Window; }

bool WindowDragMove(PanelState& s, float x, float y, float grabX, float grabY) {
  s.drag.windowX = x - grabX;
  s.drag.windowY = y - grabY;
  return s.drag.what == Drag::Window;
}

void WindowDragRelease(PanelState& s) {
  // A knob's drag stays as it is.
  if (s.drag.what == Drag::Window) s.drag.what = Drag::Nothing;
}

}  // namespace orvane
