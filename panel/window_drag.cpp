#include "panel/window_drag.h"

namespace orvane {

void WindowDragPress(PanelState& s) { s.drag = Drag::Window; }

bool WindowDragMove(PanelState& s, float x, float y, float grabX, float grabY) {
  s.windowX = x - grabX;
  s.windowY = y - grabY;
  return s.drag == Drag::Window;
}

void WindowDragRelease(PanelState& s) {
  if (s.drag == Drag::Window) s.drag = Drag::Nothing;
}

}  // namespace orvane
