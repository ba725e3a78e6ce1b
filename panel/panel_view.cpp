/*
 * Converts the panel's size and place to and from settings text, and decides what a dropped file
 * does. Sizes are read back by comparing against the same text that writes them. For a drop,
 * SlotAt's answer has the form DropOf takes. No state is kept between calls.
 */
#include "panel/panel_view.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "panel/layout.h"
#include "presets/presets.h"

namespace orvane {

double PanelSizeOf(const std::string& setting) {
  // The match is on exact text, so "1.50" is not 1.5 and falls back to 1.
  for (double size : kPanelSizes)
    if (setting == PanelSizeText(size)) return size;
  return kPanelSizes[0];
}

std::string PanelSizeText(double size) {
  char text[16];
  std::snprintf(text, sizeof text, "%g", size);
  return text;
}

double NextPanelSize(double size, int dir) {
  size_t at = 0;
  // Starts from the nearest listed size, the smaller on a tie: 1.7 counts as 1.5, so a step up
  // gives 2.
  for (size_t i = 0; i < kPanelSizes.size(); ++i)
    if (std::abs(kPanelSizes[i] - size) < std::abs(kPanelSizes[at] - size)) at = i;
  if (dir > 0 && at + 1 < kPanelSizes.size()) ++at;
  if (dir < 0 && at > 0) --at;
  return kPanelSizes[at];
}

std::string PositionText(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

bool ParsePosition(const std::string& setting, int& x, int& y) {
  // Two whole numbers within the reach of a window, a comma between them, nothing else.
  const char* const end = setting.data() + setting.size();
  int px = 0, py = 0;
  const auto first = std::from_chars(setting.data(), end, px);
  // The end is tested before the comma is read, as "12" leaves nothing to dereference.
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != ',') return false;
  const auto second = std::from_chars(first.ptr + 1, end, py);
  if (second.ec != std::errc() || second.ptr != end) return false;
  for (const int v : {px, py})
    if (v < -kPositionReach || v > kPositionReach) return false;
  // Written only after every check, so a refused setting leaves the caller's values alone.
  x = px;
  y = py;
  return true;
}

std::optional<Slot> SlotAt(double x, double y) {
  using layout::Role;
  struct Area {
    Slot slot;
    Role parts[3];
  };
  static constexpr Area kAreas[] = {
      {Slot::Modulator, {Role::ModulatorPath, Role::ModulatorEject, Role::ModulatorPlay}},
      {Slot::Carrier, {Role::CarrierPath, Role::CarrierEject, Role::CarrierPlay}},
  };
  for (const Area& area : kAreas)
    for (Role role : area.parts) {
      const layout::Rect& r = layout::ControlFor(role).rect;
      // Right and bottom edges are excluded, so rectangles that touch never share a point.
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return area.slot;
    }
  return std::nullopt;
}

Drop DropOf(const std::string& path, std::optional<Slot> slot) {
  if (path.empty()) return Drop::Nothing;
  // Tested before the slot, or a preset dropped on a path field would become its source.
  if (IsPresetName(path)) return Drop::Preset;
  return slot ? Drop::Source : Drop::Nothing;
}

}  // namespace orvane
