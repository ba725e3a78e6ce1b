// The layout of the setup dialog and the help window: every control with its name, kind,
// container, rectangle and text. Pixels, from the top left of the control's container.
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
  std::string_view name;  // the widget's object name, by the control's role
  Kind kind;
  std::string_view container;  // "" for the window itself, else the frame's name
  Rect rect;
  std::string_view text;  // caption or initial text
  bool bold;
};

// The dialog's font: a free sans serif with the metrics of the classic dialog font, shipped in
// the program's resources. 8.25 point at 96 dots per inch is 11 pixels; pixels keep the texts
// inside their fixed boxes whatever the screen's dots per inch.
inline constexpr std::string_view kFontFamily = "Liberation Sans";
inline constexpr int kFontPixels = 11;
inline constexpr std::array<std::string_view, 2> kFontResources = {
    ":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"};

inline constexpr std::string_view kReadmeResource = ":/text/readme.txt";

inline constexpr Window kSetupDialog = {texts::kSetupCaption, 191, 194, 90, 113};

// In creation order: a later control lies over an earlier one (the browse button over the
// engine frame).
// clang-format off
inline constexpr std::array<Control, 10> kSetupDialogControls = {{
//    name              kind           container        x    y    w   h   text                           bold
    {"heading",         Kind::Label,   "",            { 16,   8, 161, 41}, texts::kSetupHeading,          true},
    {"creditsFrame",    Kind::Frame,   "",            {  8,  40, 177, 57}, texts::kCreditsCaption,        false},
    {"creditsName",     Kind::Label,   "creditsFrame", {  8,  16, 161, 17}, texts::kCreditsName,          true},
    {"creditsAddress",  Kind::Label,   "creditsFrame", {  8,  32, 161, 17}, texts::kCreditsAddress,       false},
    {"engineFrame",     Kind::Frame,   "",            {  8, 104, 177, 49}, texts::kEngineLocationCaption, false},
    {"enginePathBox",   Kind::PathBox, "engineFrame", {  8,  24, 129, 19}, texts::kNoneEntered,           false},
    {"browseButton",    Kind::Button,  "",            {152, 128,  25, 17}, texts::kBrowseButton,          true},
    {"exitButton",      Kind::Button,  "",            {  8, 160,  41, 25}, texts::kExitButton,            true},
    {"helpButton",      Kind::Button,  "",            { 96, 160,  41, 25}, texts::kHelpButton,            true},
    {"okButton",        Kind::Button,  "",            {144, 160,  41, 25}, texts::kOkButton,              true},
}};
// clang-format on

// Focus order; the first has the focus when the dialog opens.
inline constexpr std::array<std::string_view, 5> kSetupDialogFocusOrder = {
    "okButton", "exitButton", "helpButton", "enginePathBox", "browseButton"};

inline constexpr Window kHelpWindow = {texts::kHelpCaption, 446, 253, 82, 112};

// clang-format off
inline constexpr std::array<Control, 2> kHelpWindowControls = {{
//    name         kind           container    x    y    w    h   text              bold
    {"readmeBox", Kind::TextBox, "",       {  8,   8, 434, 209}, "",               false},
    {"okButton",  Kind::Button,  "",       {400, 224,  41,  25}, texts::kOkButton, true},
}};
// clang-format on

inline constexpr std::array<std::string_view, 2> kHelpWindowFocusOrder = {"readmeBox", "okButton"};

}  // namespace orvane::setup_layout
