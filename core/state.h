// The panel's state record and the setup dialog's two fields: what the windows show, kept as
// plain data so that every rule can be a plain function on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The knob positions and values, and the numbers a preset file holds, are 16-bit.
using Int16 = std::int16_t;

// The knobs by number: knob n of the panel, from the left. A preset file keeps the lit lamp as
// this number (0: none lit).
inline constexpr int kChunkLengthKnob = 1;
inline constexpr int kChunkOverlapKnob = 2;
inline constexpr int kBandCountKnob = 3;
inline constexpr int kKnobCount = 3;

// What the held mouse button is dragging: nothing, knob n (its number), or the window.
enum class Drag : Int16 {
  Nothing = 0,
  ChunkLengthKnob = kChunkLengthKnob,
  ChunkOverlapKnob = kChunkOverlapKnob,
  BandCountKnob = kBandCountKnob,
  Window = 4,
};
// The drag of knob n.
constexpr Drag KnobDrag(int n) { return static_cast<Drag>(n); }

// One knob: where it stands in its travel and the engine parameter it sets. The frame of the
// knob strip it shows, its face, is worked out from the position when it is drawn.
struct Knob {
  Int16 position = 0;
  Int16 value = 0;
  bool operator==(const Knob&) const = default;
};

// The drag the held mouse button makes, apart from what it moves.
struct MouseDrag {
  Drag what = Drag::Nothing;
  // A knob's drag: its position minus the pointer's y at the press (twips), and whether a move
  // has turned it.
  Int16 knobOffset = 0;
  bool turned = false;
  // The window's drag: the panel's new left and top edge, in twips; unset until the first.
  float windowX = 0;
  float windowY = 0;
  bool operator==(const MouseDrag&) const = default;
};

// An engine run started and not yet ended.
struct EngineRun {
  int serial = 0;      // as latestRun counts the runs
  int handle = 0;      // the platform's number for it (Platform::StopRun)
  std::string output;  // the file it writes
  // The sources it was given (a failure names the one it is about).
  std::string modulator;
  std::string carrier;
  bool operator==(const EngineRun&) const = default;
};

struct PanelState {
  MouseDrag drag;
  // Knob n at n - 1 (KnobOf).
  std::array<Knob, kKnobCount> knobs{};
  // The knob whose lamp is lit and whose value the display shows (0: none).
  Int16 litKnob = 0;
  // The preview was rendered from the current settings (Record since the last change).
  bool recorded = false;
  std::string previewPath;

  // The three text fields of the panel, kept here and shown by the widgets.
  std::string modulatorPath;
  std::string carrierPath;
  std::string display;

  // Serial number of the latest engine run started (0: none yet). Lets a run's end be matched
  // with the latest run.
  int latestRun = 0;
  // The engine runs still going, oldest first.
  std::vector<EngineRun> rendering;
  // The run whose end plays the preview: Play came while it was still rendering it (0: none).
  int playWhenRendered = 0;
  // The serial number of the preview sound Play started while it plays (0: none), out of
  // latestSound sounds started: the Play key stays lit while it plays.
  int previewSound = 0;
  int latestSound = 0;
  // While the preview plays, a change of a knob or a source renders the preview again and the
  // sound switches to the new render where it is (kept in the user's settings; on at first).
  bool followKnobs = true;
  // The preview starts again when it ends (kept in the user's settings; off at first).
  bool loopPreview = false;
  // What the engine was given for the latest render into the preview, while it renders or once
  // it has rendered (cleared when it fails): the settings the preview holds.
  std::vector<std::string> previewArgv;

  // Every field, so that a field added later is compared too.
  bool operator==(const PanelState&) const = default;
};

// Where the knobs stand at start-up: a double-click returns a knob there.
inline constexpr Int16 kStartPositions[kKnobCount] = {405, 195, 195};

// Knob n (kChunkLengthKnob, kChunkOverlapKnob, kBandCountKnob).
inline Knob& KnobOf(PanelState& s, int n) { return s.knobs[n - 1]; }
inline const Knob& KnobOf(const PanelState& s, int n) { return s.knobs[n - 1]; }

struct SetupState {
  std::string enginePath;  // the engine as the user located it
  std::string configPath;  // full path of the configuration file
  // The engine that comes with the program, as start-up found it ("" when none was found).
  std::string bundledEngine;

  bool operator==(const SetupState&) const = default;
};

// The panel's settings at start-up, in the order of start-up.
void SetPanelDefaults(PanelState& s);

// The preview file's path in the folder of the program's working files: vocoder.tmp, or for the
// n-th program running with that folder at once (n from 2), vocoder-n.tmp.
std::string PreviewPath(const std::string& folder, int n = 1);

}  // namespace orvane
