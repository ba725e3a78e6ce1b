// Screen readers: what kind of control each control of the panel is (its name and tooltip are
// its layout row's texts), and what a reader may do with it.
#pragma once

namespace orvane {

// Installed once, whatever the number of panels.
void InstallPanelAccessibility();

}  // namespace orvane
