// The panel's layout: every control of the panel window with its role, rectangle, artwork and
// texts, and the sprite sheets the buttons, lamps and knobs are drawn from. Pixels, from the
// panel's top left. Plain data: the panel window, the artwork program and the tests all read it
// from here.
#pragma once

#include <array>
#include <string_view>

#include "core/texts.h"

namespace orvane::layout {

inline constexpr int kPanelWidth = 243;
inline constexpr int kPanelHeight = 306;
// The state record counts pointer positions in twips, 15 to the pixel.
inline constexpr float kTwipsPerPixel = 15;
// Where the panel first appears on the screen.
inline constexpr int kPanelLeft = 90;
inline constexpr int kPanelTop = 113;

struct Rect {
  int x, y, w, h;
};

enum class Kind {
  Button,        // a fixed picture that is clicked
  SpriteButton,  // a button drawn from a sprite sheet (normal and lit frames)
  Knob,          // drawn from the knob strip
  Lamp,          // drawn from a lamp sheet
  TextField,     // read-only single-line text, green on black
};

enum class Role {
  Minimise,
  Close,
  ModulatorPath,
  ModulatorEject,
  ModulatorPlay,
  CarrierPath,
  CarrierEject,
  CarrierPlay,
  ChunkLengthLamp,
  ChunkOverlapLamp,
  BandCountLamp,
  ChunkLengthKnob,
  ChunkOverlapKnob,
  BandCountKnob,
  Record,
  Display,
  Play,
  PresetLoad,
  PresetStore,
  WavOut,
};

struct Control {
  std::string_view name;  // the widget's object name
  Role role;
  Kind kind;
  Rect rect;
  // The artwork: for Button the picture assets/panel/<art>.png (and <art>@2x.png) drawn at the
  // control's size; for the sprite-drawn kinds the sprite sheet of that picture; empty for text
  // fields.
  std::string_view art;
  texts::ControlText text;  // its name for readers and its tooltip
};

// Every control of the panel, in creation order (also the order Tab goes through them in).
// clang-format off
inline constexpr std::array kControls{
//           name               role                    kind                   x    y    w   h   art               text
    Control{"minimiseButton",   Role::Minimise,         Kind::Button,       {192,   8,  17, 13}, "minimise",       texts::kMinimiseText},
    Control{"closeButton",      Role::Close,            Kind::Button,       {208,   8,  17, 13}, "close",          texts::kCloseText},
    Control{"modulatorPath",    Role::ModulatorPath,    Kind::TextField,    { 23,  55, 153, 14}, "",               texts::kModulatorPathText},
    Control{"modulatorEject",   Role::ModulatorEject,   Kind::Button,       {185,  54,  15, 14}, "eject",          texts::kModulatorEjectText},
    Control{"modulatorPlay",    Role::ModulatorPlay,    Kind::Button,       {200,  54,  15, 13}, "modulator-play", texts::kModulatorPlayText},
    Control{"carrierPath",      Role::CarrierPath,      Kind::TextField,    { 24,  89, 153, 14}, "",               texts::kCarrierPathText},
    Control{"carrierEject",     Role::CarrierEject,     Kind::Button,       {186,  86,  15, 14}, "eject",          texts::kCarrierEjectText},
    Control{"carrierPlay",      Role::CarrierPlay,      Kind::Button,       {201,  86,  15, 14}, "carrier-play",   texts::kCarrierPlayText},
    Control{"chunkLengthLamp",  Role::ChunkLengthLamp,  Kind::Lamp,         { 63, 144,  16, 17}, "lamp",           texts::kChunkLengthLampText},
    Control{"chunkOverlapLamp", Role::ChunkOverlapLamp, Kind::Lamp,         {136, 144,  17, 17}, "lamp",           texts::kChunkOverlapLampText},
    Control{"bandCountLamp",    Role::BandCountLamp,    Kind::Lamp,         {208, 144,  16, 17}, "lamp",           texts::kBandCountLampText},
    Control{"chunkLengthKnob",  Role::ChunkLengthKnob,  Kind::Knob,         { 33, 162,  32, 32}, "knobs",          texts::kChunkLengthKnobText},
    Control{"chunkOverlapKnob", Role::ChunkOverlapKnob, Kind::Knob,         {105, 162,  32, 32}, "knobs",          texts::kChunkOverlapKnobText},
    Control{"bandCountKnob",    Role::BandCountKnob,    Kind::Knob,         {177, 162,  32, 32}, "knobs",          texts::kBandCountKnobText},
    Control{"recordButton",     Role::Record,           Kind::SpriteButton, { 24, 208,  49, 25}, "record",         texts::kRecordText},
    Control{"display",          Role::Display,          Kind::TextField,    { 81, 212,  77, 17}, "",               texts::kDisplayText},
    Control{"playButton",       Role::Play,             Kind::SpriteButton, {168, 208,  49, 25}, "play",           texts::kPlayText},
    Control{"presetLoadPlate",  Role::PresetLoad,       Kind::Button,       { 15, 264,  49, 25}, "preset-load",    texts::kPresetLoadText},
    Control{"presetStorePlate", Role::PresetStore,      Kind::Button,       { 72, 264,  49, 25}, "preset-store",   texts::kPresetStoreText},
    Control{"wavOutSocket",     Role::WavOut,           Kind::SpriteButton, {182, 254,  41, 41}, "socket",         texts::kWavOutText},
};
// clang-format on

// A sprite sheet: frames of frameWidth x height side by side, frame k at x = k * frameWidth.
struct Sprite {
  std::string_view art;  // assets/panel/<art>.png and <art>@2x.png
  int frameWidth;
  int height;
  int frames;
};

// clang-format off
inline constexpr std::array kSprites{
//         art       frame  h  frames
    Sprite{"knobs",  32,   32, 50},  // the knob strip: frame k turned about 6 degrees a frame
    Sprite{"lamp",   17,   17,  2},  // a lamp: dark, lit
    Sprite{"record", 49,   25,  2},  // Record: normal, lit
    Sprite{"play",   49,   25,  2},  // Play: normal, lit
    Sprite{"socket", 41,   41,  2},  // the Wav Out socket: normal, lit
};
// clang-format on

// The background picture and the window icons.
inline constexpr std::string_view kBackgroundArt = "background";  // kPanelWidth x kPanelHeight
inline constexpr std::string_view kIconArt16 = "icon-16";
inline constexpr std::string_view kIconArt32 = "icon-32";

constexpr const Control& ControlFor(Role role) {
  for (const Control& c : kControls)
    if (c.role == role) return c;
  return kControls[0];  // not reached: every role has a control
}

constexpr const Sprite& SpriteOf(std::string_view art) {
  for (const Sprite& s : kSprites)
    if (s.art == art) return s;
  return kSprites[0];  // not reached for the names above
}

// Knob n and its lamp: n is 1 (Chunk Length), 2 (Chunk Overlap) or 3 (Band Count).
inline constexpr std::array kKnobRoles{Role::ChunkLengthKnob, Role::ChunkOverlapKnob,
                                       Role::BandCountKnob};
inline constexpr std::array kLampRoles{Role::ChunkLengthLamp, Role::ChunkOverlapLamp,
                                       Role::BandCountLamp};
constexpr const Control& KnobControl(int n) { return ControlFor(kKnobRoles[n - 1]); }
constexpr const Control& LampControl(int n) { return ControlFor(kLampRoles[n - 1]); }

// The knob strip: the sheet every knob is drawn from.
constexpr const Sprite& KnobStrip() { return SpriteOf(KnobControl(1).art); }
static_assert(KnobControl(2).art == KnobControl(1).art && KnobControl(3).art == KnobControl(1).art,
              "the knobs share one strip");

// The number of the knob a knob or lamp control belongs to; 0 for every other control.
constexpr int KnobNumber(Role role) {
  for (int n = 1; n <= 3; ++n)
    if (role == kKnobRoles[n - 1] || role == kLampRoles[n - 1]) return n;
  return 0;
}

}  // namespace orvane::layout
