// libFuzzer target over the preset reader: any bytes are either a preset, which then writes and
// reads back the same, or a refusal with a reason that leaves the record untouched. Built with
// -DORVANE_FUZZ=ON and clang; run e.g.
//   build-fuzz/bin/presets_fuzz -max_total_time=300 tests/presets/corpus
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "presets/presets.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvane::Preset;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const orvane::Result<Preset> parsed = orvane::ParsePresetText(bytes);
  if (!parsed.ok()) {
    Check(!parsed.reason().empty());
    return 0;
  }
  const Preset& got = *parsed;
  // Text items never hold the line feed that ends them.
  for (const std::string* t : {&got.modulatorPath, &got.carrierPath, &got.display})
    Check(t->find('\n') == std::string::npos);
  const orvane::Result<std::string> text = orvane::WritePresetText(got);
  Check(text.ok());
  const orvane::Result<Preset> again = orvane::ParsePresetText(*text);
  Check(again.ok() && *again == got);
  // Applying it is a plain copy of the thirteen items.
  orvane::PanelState s;
  s.drag.knobOffset = 77;
  orvane::ApplyPreset(got, s);
  Check(orvane::PresetFromState(s) == got && s.drag.knobOffset == 77);
  return 0;
}
