// Dragging the panel by its background, as plain functions on the state record. Positions are in
// twips. The point where the panel was grabbed stays under the pointer for the whole drag.
#pragma once

#include "core/state.h"

namespace orvane {

// A press on the background: the drag is the window's.
void WindowDragPress(PanelState& s);

// The pointer at (x, y) on the screen, the panel grabbed at (grabX, grabY) from its top left.
// Sets MouseX and MouseY to the panel's new left and top edge; returns whether the panel is being
// dragged and so moves there.
bool WindowDragMove(PanelState& s, float x, float y, float grabX, float grabY);

// The release: nothing is dragged.
void WindowDragRelease(PanelState& s);

}  // namespace orvane
