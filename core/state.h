// The panel's state record (Form1) and the setup dialog's two public fields (Form2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

using Int16 = std::int16_t;
// Flags are 16-bit integers holding 0 (false) or -1 (true).
using Flag = std::int16_t;
inline constexpr Flag kFalse = 0;
inline constexpr Flag kTrue = -1;

// What the held mouse button is dragging (MouseDrag).
enum : Int16 {
  kDragNothing = 0,
  kDragKnob1 = 1,
  kDragKnob2 = 2,
  kDragKnob3 = 3,
  kDragWindow = 4,
};

// An engine run started and not yet ended.
struct EngineRun {
  int serial = 0;      // as LatestRun counts the runs
  int handle = 0;      // the platform's number for it (Platform::StopRun)
  std::string output;  // the file it writes
  bool operator==(const EngineRun&) const = default;
};

struct PanelState {
  Int16 MouseDrag = 0;
  float MouseX = 0;  // twips; unset until the first window drag
  float MouseY = 0;
  Int16 W1 = 0, W2 = 0, W3 = 0;
  Int16 KnobPos = 0;
  Int16 Face1 = 0, Face2 = 0, Face3 = 0;
  Int16 ChunkLength = 0;
  Int16 ChunkOverlap = 0;
  Int16 BandCount = 0;
  Int16 LitKnob = 0;
  Flag Recorded = kFalse;
  std::string CmdLine;
  std::string TempWav;

  // The three text fields of the panel, kept here and shown by the widgets.
  std::string Modulator;  // modulator path
  std::string Carrier;    // carrier path
  std::string Text1;      // the display

  // Serial number of the latest engine run started (0: none yet). Lets a run's end be matched
  // with the latest run.
  int LatestRun = 0;
  // The engine runs still going, oldest first.
  std::vector<EngineRun> Rendering;
  // The run whose end plays the preview: Play came while it was still rendering it (0: none).
  int PlayWhenRendered = 0;
  // The serial number of the preview sound Play started while it plays (0: none), out of
  // LatestSound sounds started: the Play key stays lit while it plays.
  int PreviewSound = 0;
  int LatestSound = 0;

  // Every field, so that a field added later is compared too.
  bool operator==(const PanelState&) const = default;
};

// Where the knobs stand at start-up (W1, W2, W3): a double-click returns a knob there.
inline constexpr Int16 kStartPositions[3] = {405, 195, 195};

// Knob n (1 Chunk Length, 2 Chunk Overlap, 3 Band Count) as the three fields it stores: its
// position (Wn), its face (Facen) and the value it sets.
template <typename Field>
struct KnobFieldsOf {
  Field& position;
  Field& face;
  Field& value;
};
using KnobFields = KnobFieldsOf<Int16>;
using ConstKnobFields = KnobFieldsOf<const Int16>;
KnobFields Knob(PanelState& s, int n);
ConstKnobFields Knob(const PanelState& s, int n);

struct SetupState {
  std::string VOC;  // the engine's path as the user located it
  std::string CFG;  // full path of the configuration file

  bool operator==(const SetupState&) const = default;
};

// The panel's load step: sets the defaults, in the order of start-up.
void Form1_Load(PanelState& s);

// The preview file's path from the current directory at start-up.
std::string MakeTempWav(const std::string& currentDirectory);

}  // namespace orvane
