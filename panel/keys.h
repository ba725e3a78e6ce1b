// The panel's keys: what each does, whichever of the panel's controls has the focus, and how
// the read-me and the man page write it. One table; PanelWindow::keyPressEvent reads it.
#pragma once

#include <Qt>

namespace orvane::keys {

enum class Command {
  Help,
  StopSound,
  SoundWindow,
  SizeUp,
  SizeDown,
  Undo,
  Redo,
  PresetLoad,
  PresetStore,
  Record,
  Quit,
};

enum class Shift { No, Yes, Either };

struct Binding {
  Qt::Key key;
  bool ctrl;
  Shift shift;
  Command command;
  const char* shown;  // as the read-me and the man page write it
};

inline constexpr Binding kBindings[] = {
    {Qt::Key_F1, false, Shift::No, Command::Help, "F1"},
    {Qt::Key_Escape, false, Shift::No, Command::StopSound, "Escape"},
    {Qt::Key_F2, false, Shift::No, Command::SoundWindow, "F2"},
    // "+" takes Shift on many keyboards; "=" is the same key without it.
    {Qt::Key_Plus, true, Shift::Either, Command::SizeUp, "Ctrl++"},
    {Qt::Key_Equal, true, Shift::Either, Command::SizeUp, "Ctrl++"},
    {Qt::Key_Minus, true, Shift::No, Command::SizeDown, "Ctrl+-"},
    {Qt::Key_Z, true, Shift::No, Command::Undo, "Ctrl+Z"},
    {Qt::Key_Z, true, Shift::Yes, Command::Redo, "Ctrl+Shift+Z"},
    {Qt::Key_O, true, Shift::No, Command::PresetLoad, "Ctrl+O"},
    {Qt::Key_S, true, Shift::No, Command::PresetStore, "Ctrl+S"},
    {Qt::Key_R, true, Shift::No, Command::Record, "Ctrl+R"},
    {Qt::Key_Q, true, Shift::No, Command::Quit, "Ctrl+Q"},
};

// How the read-me writes the first key of a command ("Ctrl+Z"), or "" when no key has it.
inline const char* ShownKeyOf(Command command) {
  for (const Binding& b : kBindings)
    if (b.command == command) return b.shown;
  return "";
}

// The binding of a key pressed with Ctrl and Shift held or not (Alt and Meta: none), or null.
inline const Binding* BindingOf(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return nullptr;
  for (const Binding& b : kBindings)
    if (b.key == key && b.ctrl == ctrl &&
        (b.shift == Shift::Either || (b.shift == Shift::Yes) == shift))
      return &b;
  return nullptr;
}

}  // namespace orvane::keys
