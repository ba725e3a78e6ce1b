// The panel's layout: every control of Form1 with its role, rectangle and artwork, and the sprite
// sheets the buttons, lamps and knobs are drawn from. Pixels, from the panel's top left.
// Plain data: the panel window, the artwork program and the tests all read it from here.
#pragma once

#include <array>
#include <string_view>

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
  Lamp1,
  Lamp2,
  Lamp3,
  Knob1,
  Knob2,
  Knob3,
  Record,
  Display,
  Play,
  PresetLoad,
  PresetStore,
  WavOut,
};

struct Control {
  std::string_view name;  // the control's name on the form
  Role role;
  Kind kind;
  Rect rect;
  // The artwork: for Button the picture assets/panel/<art>.png (and <art>@2x.png) drawn at the
  // control's size; for the sprite-drawn kinds the name of the sprite sheet; empty for text fields.
  std::string_view art;
  std::string_view what;  // what the control is, for readers and tooltips of the code
};

// Every control of Form1, in creation order: its name on the form (the widget's objectName), what
// it is to the code, its kind, its rectangle, its artwork and a word for readers.
// clang-format off
inline constexpr std::array kControls{
//           name        role                  kind                   x    y    w   h   art               what
    Control{"Command6",  Role::Minimise,       Kind::Button,       {192,   8,  17, 13}, "minimise",       "minimise button: a small downward triangle on grey"},
    Control{"Command4",  Role::Close,          Kind::Button,       {208,   8,  17, 13}, "close",          "close button: a small green lit lamp on grey"},
    Control{"Modulator", Role::ModulatorPath,  Kind::TextField,    { 23,  55, 153, 14}, "",               "modulator path field"},
    Control{"Command2",  Role::ModulatorEject, Kind::Button,       {185,  54,  15, 14}, "eject",          "modulator Eject"},
    Control{"Command7",  Role::ModulatorPlay,  Kind::Button,       {200,  54,  15, 13}, "modulator-play", "modulator Play"},
    Control{"Carrier",   Role::CarrierPath,    Kind::TextField,    { 24,  89, 153, 14}, "",               "carrier path field"},
    Control{"Command3",  Role::CarrierEject,   Kind::Button,       {186,  86,  15, 14}, "eject",          "carrier Eject"},
    Control{"Command8",  Role::CarrierPlay,    Kind::Button,       {201,  86,  15, 14}, "carrier-play",   "carrier Play"},
    Control{"Picture5",  Role::Lamp1,          Kind::Lamp,         { 63, 144,  16, 17}, "Picture8",       "Chunk Length lamp"},
    Control{"Picture6",  Role::Lamp2,          Kind::Lamp,         {136, 144,  17, 17}, "Picture9",       "Chunk Overlap lamp"},
    Control{"Picture7",  Role::Lamp3,          Kind::Lamp,         {208, 144,  16, 17}, "Picture10",      "Band Count lamp"},
    Control{"Picture1",  Role::Knob1,          Kind::Knob,         { 33, 162,  32, 32}, "Picture4",       "Chunk Length knob"},
    Control{"Picture2",  Role::Knob2,          Kind::Knob,         {105, 162,  32, 32}, "Picture4",       "Chunk Overlap knob"},
    Control{"Picture3",  Role::Knob3,          Kind::Knob,         {177, 162,  32, 32}, "Picture4",       "Band Count knob"},
    Control{"Command1",  Role::Record,         Kind::SpriteButton, { 24, 208,  49, 25}, "P5",             "Record button"},
    Control{"Text1",     Role::Display,        Kind::TextField,    { 99, 212,  41, 17}, "",               "the display"},
    Control{"Command9",  Role::Play,           Kind::SpriteButton, {168, 208,  49, 25}, "P6",             "Play button"},
    Control{"Command11", Role::PresetLoad,     Kind::Button,       { 15, 264,  49, 25}, "preset-load",    "Preset Load plate"},
    Control{"Command10", Role::PresetStore,    Kind::Button,       { 72, 264,  49, 25}, "preset-store",   "Preset Store plate"},
    Control{"Command5",  Role::WavOut,         Kind::SpriteButton, {182, 254,  41, 41}, "P7",             "Wav Out socket: a round jack socket, lit while its render runs"},
};
// clang-format on

// A sprite sheet: frames of frameWidth x height side by side, frame k at x = k * frameWidth.
struct Sprite {
  std::string_view name;  // the sheet's name on the form
  std::string_view art;   // assets/panel/<art>.png and <art>@2x.png
  int frameWidth;
  int height;
  int frames;
  std::string_view what;
};

// clang-format off
inline constexpr std::array kSprites{
//         name         art       frame  h  frames  what
    Sprite{"Picture4",  "knobs",  32,   32, 50,     "knob strip: frame k turned about 6 degrees a frame"},
    Sprite{"Picture8",  "lamp",   17,   17,  2,     "Chunk Length lamp: dark, lit"},
    Sprite{"Picture9",  "lamp",   17,   17,  2,     "Chunk Overlap lamp: dark, lit"},
    Sprite{"Picture10", "lamp",   17,   17,  2,     "Band Count lamp: dark, lit"},
    Sprite{"P5",        "record", 49,   25,  2,     "Record button: normal, lit"},
    Sprite{"P6",        "play",   49,   25,  2,     "Play button: normal, lit"},
    Sprite{"P7",        "socket", 41,   41,  2,     "Wav Out socket: normal, lit"},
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

constexpr const Sprite& SpriteNamed(std::string_view name) {
  for (const Sprite& s : kSprites)
    if (s.name == name) return s;
  return kSprites[0];  // not reached for the names above
}

// Knob n and its lamp: n is 1 (Chunk Length), 2 (Chunk Overlap) or 3 (Band Count).
inline constexpr std::array kKnobRoles{Role::Knob1, Role::Knob2, Role::Knob3};
inline constexpr std::array kLampRoles{Role::Lamp1, Role::Lamp2, Role::Lamp3};
constexpr const Control& KnobControl(int n) { return ControlFor(kKnobRoles[n - 1]); }
constexpr const Control& LampControl(int n) { return ControlFor(kLampRoles[n - 1]); }

// The knob strip: the sheet every knob is drawn from.
constexpr const Sprite& KnobStrip() { return SpriteNamed(KnobControl(1).art); }
static_assert(KnobControl(2).art == KnobControl(1).art && KnobControl(3).art == KnobControl(1).art,
              "the knobs share one strip");

// The number of the knob a knob or lamp control belongs to; 0 for every other control.
constexpr int KnobNumber(Role role) {
  for (int n = 1; n <= 3; ++n)
    if (role == kKnobRoles[n - 1] || role == kLampRoles[n - 1]) return n;
  return 0;
}

}  // namespace orvane::layout
