// How the panel is shown and what reaches it from outside, as plain functions: its size (1x,
// 1.5x, 2x) and place as the settings keep them, and what a file dropped on it does. No Qt.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "panel/source_slots.h"

namespace orvane {

// The sizes the panel is shown at, times the layout's pixels.
inline constexpr std::array<double, 3> kPanelSizes = {1, 1.5, 2};

// The size a setting holds; 1 for a setting that holds none of the sizes.
double PanelSizeOf(const std::string& setting);
// The setting for a size: "1", "1.5", "2".
std::string PanelSizeText(double size);
// The next size up (dir +1) or down (-1), held at the ends.
double NextPanelSize(double size, int dir);

// A place on the screen, in pixels, as a setting: "x,y". ParsePosition is false for a setting
// that holds no such pair, or one beyond kPositionReach either way (no screen lies there, and
// the panel's size added to it must stay within int).
inline constexpr int kPositionReach = 1 << 24;
std::string PositionText(int x, int y);
bool ParsePosition(const std::string& setting, int& x, int& y);

// The source slot whose path field, Eject or Play is at (x, y), in the layout's pixels.
std::optional<Slot> SlotAt(double x, double y);

// What a file dropped at a point of the panel does: a preset file (IsPresetName) is loaded
// wherever it lands; any other file becomes the source of the slot it lands on; elsewhere, or
// with no file, nothing happens.
enum class Drop { Nothing, Source, Preset };
Drop DropOf(const std::string& path, std::optional<Slot> slot);

}  // namespace orvane
