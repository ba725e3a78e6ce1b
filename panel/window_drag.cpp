#include "panel/window_drag.h"

namespace orvane {

void WindowDragPress(PanelState& s) { s.MouseDrag = kDragWindow; }

bool WindowDragMove(PanelState& s, float x, float y, float grabX, float grabY) {
  s.MouseX = x - grabX;
  s.MouseY = y - grabY;
  return s.MouseDrag == kDragWindow;
}

void WindowDragRelease(PanelState& s) {
  if (s.MouseDrag == kDragWindow) s.MouseDrag = kDragNothing;
}

}  // namespace orvane
