// The layout of the setup dialog (Form2) and the help window (Form3): every control with its
// role, container, rectangle and text. Pixels, from the top left of the control's container.
// Plain data: the windows build themselves from it and the tests check the widgets against it.
#pragma once

#include <array>
#include <string_view>

#include "core/texts.h"

namespace orvane::setup_layout {

struct Rect {
  int x, y, w, h;
};

struct Window {
  std::string_view caption;
  int width, height;  // client area
  int left, top;      // first place on the screen
};

enum class Kind {
  Label,    // centred text
  Frame,    // a captioned frame holding other controls
  PathBox,  // read-only single-line text
  TextBox,  // read-only multi-line text with a vertical scroll bar
  Button,
};

struct Control {
  std::string_view name;  // the control's name on the form
  Kind kind;
  std::string_view container;  // "" for the window itself, else the frame's name
  Rect rect;
  std::string_view text;  // caption or initial text
  bool bold;
  std::string_view what;  // the control's role, for readers
};

// The dialog's font: a free sans serif with the metrics of the classic dialog font, shipped in
// the program's resources. 8.25 point at 96 dots per inch is 11 pixels; pixels keep the texts
// inside their fixed boxes whatever the screen's dots per inch.
inline constexpr std::string_view kFontFamily = "Liberation Sans";
inline constexpr int kFontPixels = 11;
inline constexpr std::array<std::string_view, 2> kFontResources = {
    ":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"};

inline constexpr std::string_view kReadmeResource = ":/text/readme.txt";

inline constexpr Window kForm2 = {texts::kSetupCaption, 191, 194, 90, 113};

// In creation order: a later control lies over an earlier one ("..." over Frame2).
// clang-format off
inline constexpr std::array<Control, 10> kForm2Controls = {{
//    name       kind         container      x    y    w   h   text                           bold   what
    {"Label2",   Kind::Label,   "",       { 16,   8, 161, 41}, texts::kSetupHeading,          true,  "the program's title"},
    {"Frame1",   Kind::Frame,   "",       {  8,  40, 177, 57}, texts::kCreditsCaption,        false, "the credits"},
    {"Label3",   Kind::Label,   "Frame1", {  8,  16, 161, 17}, texts::kCreditsName,           true,  "who wrote the program"},
    {"Label4",   Kind::Label,   "Frame1", {  8,  32, 161, 17}, texts::kCreditsAddress,        false, "where the project lives"},
    {"Frame2",   Kind::Frame,   "",       {  8, 104, 177, 49}, texts::kEngineLocationCaption, false, "the engine's location"},
    {"Text1",    Kind::PathBox, "Frame2", {  8,  24, 129, 19}, texts::kNoneEntered,           false, "engine path box: the engine path (VOC)"},
    {"Command4", Kind::Button,  "",       {152, 128,  25, 17}, texts::kBrowseButton,          true,  "browse button: locate the engine with the open dialog"},
    {"Command2", Kind::Button,  "",       {  8, 160,  41, 25}, texts::kExitButton,            true,  "exit button: end the program"},
    {"Command3", Kind::Button,  "",       { 96, 160,  41, 25}, texts::kHelpButton,            true,  "help button: show the help window"},
    {"Command1", Kind::Button,  "",       {144, 160,  41, 25}, texts::kOkButton,              true,  "OK button: keep the engine path and open the panel"},
}};
// clang-format on

// Focus order; the first has the focus when the dialog opens.
inline constexpr std::array<std::string_view, 5> kForm2FocusOrder = {
    "Command1", "Command2", "Command3", "Text1", "Command4"};

inline constexpr Window kForm3 = {texts::kHelpCaption, 446, 253, 82, 112};

// clang-format off
inline constexpr std::array<Control, 2> kForm3Controls = {{
//    name       kind           container    x    y    w    h   text              bold   what
    {"Text1",    Kind::TextBox, "",       {  8,   8, 434, 209}, "",               false, "read-me box: the read-me"},
    {"Command1", Kind::Button,  "",       {400, 224,  41,  25}, texts::kOkButton, true,  "OK button: hide the help window"},
}};
// clang-format on

inline constexpr std::array<std::string_view, 2> kForm3FocusOrder = {"Text1", "Command1"};

}  // namespace orvane::setup_layout
