// What the plugin tells a host through LV2's log, where it cannot start.
#pragma once

namespace orvane::lv2plugin::texts {

inline constexpr char kNoWorker[] =
    "Orvane Vocoder: this host offers no worker (LV2 work:schedule), which this plugin needs to "
    "change its settings in real time; use \"Orvane Vocoder (voice left, carrier right)\", "
    "which runs without one\n";
inline constexpr char kBadRate[] = "Orvane Vocoder: the host's sample rate %g is not a rate\n";
inline constexpr char kNoMemory[] = "Orvane Vocoder: not enough memory to start\n";
inline constexpr char kCannotStart[] = "Orvane Vocoder: cannot start: %s\n";

}  // namespace orvane::lv2plugin::texts
