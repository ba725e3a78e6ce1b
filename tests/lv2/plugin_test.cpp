// The LV2 plugin through a lilv host: what it tells hosts, that it sounds as the command-line
// engine does on the same files after the latency it reports, whatever the block size, that its
// controls change the sound without a click, and that silence stays silent.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/scales.h"
#include "core/state.h"
#include "dsp/live.h"
#include "dsp/settings.h"
#include "dsp/tail.h"
#include "tests/engine/test_support.h"
#include "tests/lv2/host.h"
#include "tests/support/test_voice.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace orvane::lv2test {
namespace {

using engine::enginetest::Outcome;
using engine::enginetest::ReadSound;
using engine::enginetest::RunVocoder;
using engine::enginetest::Sound;
using engine::enginetest::TempDir;
using engine::enginetest::WriteSound;

constexpr int kRate = 48000;

// The settings of a render: the panel's three, and the musician's controls (the engine's
// options), at their defaults unless given.
struct Knobs {
  int length, overlap, bands;
  double dry = 0.0, gain = 0.0, envelope = 0.0;
};

Planar ToPlanar(const Sound& s) {
  Planar p;
  p.rows.assign(s.channels, std::vector<float>(s.frames()));
  for (long t = 0; t < s.frames(); ++t) {
    for (int c = 0; c < s.channels; ++c) p.rows[c][t] = s.at(t, c);
  }
  return p;
}

// The test voice at -6 dBFS peak, its hiss (`hiss`) rising with frequency.
std::vector<float> Voice(double seconds, bool hiss = true) {
  testsupport::VoiceShape shape;
  shape.rate = kRate;
  shape.hiss = hiss ? testsupport::VoiceShape::Hiss::kRising : testsupport::VoiceShape::Hiss::kNone;
  return testsupport::TestVoice(shape, static_cast<long>(seconds * kRate));
}

// The command-line engine's render of the same sounds (written as float WAVs, so it reads the
// samples the plugin gets).
Planar EngineRender(const std::vector<float>& modulator, const Planar& carrier, const Knobs& k) {
  TempDir dir;
  Sound mod{1, kRate, modulator};
  Sound car{static_cast<int>(carrier.rows.size()), kRate, {}};
  for (long t = 0; t < carrier.frames(); ++t) {
    for (const auto& row : carrier.rows) car.samples.push_back(row[t]);
  }
  std::vector<std::string> options;
  if (k.dry != 0.0) options.insert(options.end(), {"--dry", std::to_string(k.dry)});
  if (k.gain != 0.0) options.insert(options.end(), {"--output-gain", std::to_string(k.gain)});
  if (k.envelope != 0.0) options.insert(options.end(), {"--envelope-time", std::to_string(k.envelope)});
  return ToPlanar(engine::enginetest::RenderWithVocoder(dir, mod, car, k.length, k.overlap,
                                                        k.bands, options));
}

Planar PluginRender(const char* uri, const std::vector<float>& modulator, const Planar& carrier,
                    const Knobs& k, int block, int* latency = nullptr) {
  Host host(uri, kRate);
  EXPECT_TRUE(host.ok()) << host.error();
  if (!host.ok()) return {};
  EXPECT_TRUE(host.Set("chunk_length", k.length) && host.Set("chunk_overlap", k.overlap) &&
              host.Set("band_count", k.bands) && host.Set("dry", k.dry) &&
              host.Set("output_gain", k.gain) && host.Set("envelope_time", k.envelope));
  Planar out = host.Process(modulator, carrier, block);
  if (latency != nullptr) *latency = static_cast<int>(host.latency());
  return out;
}

// The frames [from, to) of every row.
Planar Slice(const Planar& p, long from, long to) {
  Planar s;
  for (const auto& row : p.rows) s.rows.emplace_back(row.begin() + from, row.begin() + to);
  return s;
}

double LevelDb(const Planar& p) {
  double sum = 0.0;
  long n = 0;
  for (const auto& row : p.rows) {
    for (float v : row) sum += static_cast<double>(v) * v;
    n += static_cast<long>(row.size());
  }
  return 10.0 * std::log10(std::max(sum / std::max(n, 1L), 1e-30));
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n;
  mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The amplitude envelopes of one row in 16 bands spaced evenly in octaves from 100 Hz to 16 kHz:
// per band, its amplitude in each 1024-frame Hann-windowed frame, hop 512.
std::vector<std::vector<double>> BandEnvelopes(const std::vector<float>& row) {
  constexpr int kFrame = 1024;
  constexpr int kBands = 16;
  std::vector<float> in(kFrame);
  std::vector<fftwf_complex> spectrum(kFrame / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kFrame, in.data(), spectrum.data(), FFTW_ESTIMATE);
  std::vector<std::vector<double>> envelopes(kBands);
  for (size_t start = 0; start + kFrame <= row.size(); start += kFrame / 2) {
    for (int j = 0; j < kFrame; ++j) {
      in[j] = row[start + j] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * j / kFrame));
    }
    fftwf_execute(plan);
    for (int b = 0; b < kBands; ++b) {
      const double lo = 100.0 * std::pow(160.0, double(b) / kBands);
      const double hi = 100.0 * std::pow(160.0, double(b + 1) / kBands);
      double energy = 0.0;
      for (int k = static_cast<int>(lo * kFrame / kRate); k <= hi * kFrame / kRate; ++k) {
        energy += spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
      }
      envelopes[b].push_back(std::sqrt(energy));
    }
  }
  fftwf_destroy_plan(plan);
  return envelopes;
}

// The lowest correlation between the two sounds' band envelopes, over bands and channels.
double WorstBandCorrelation(const Planar& a, const Planar& b) {
  double worst = 1.0;
  for (size_t c = 0; c < a.rows.size(); ++c) {
    const auto ea = BandEnvelopes(a.rows[c]);
    const auto eb = BandEnvelopes(b.rows[c]);
    for (size_t band = 0; band < ea.size(); ++band) {
      worst = std::min(worst, Correlation(ea[band], eb[band]));
    }
  }
  return worst;
}

// The largest step between neighbouring samples of any row in frames [from, to).
double LargestStep(const Planar& p, long from, long to) {
  double step = 0.0;
  for (const auto& row : p.rows) {
    for (long t = std::max(from, 1L); t < to; ++t) {
      step = std::max(step, std::fabs(static_cast<double>(row[t]) - row[t - 1]));
    }
  }
  return step;
}

// ---- What hosts read

// The settings' one table (dsp/settings.h) is what the ttl describes and the plugin reads (its
// control ports in the rows' order), and its first rows are what the panel's knobs offer from one
// end to the other.
TEST(Lv2Description, PortsRangesAndDefaultsAreTheSettingsTableWithTheModulatorOnASidechain) {
  PanelState panel;
  SetPanelDefaults(panel);
  const int knobs[dsp::kPanelSettingCount] = {kChunkLengthKnob, kChunkOverlapKnob,
                                              kBandCountKnob};
  Int16 (*const scales[dsp::kPanelSettingCount])(Int16) = {ChunkLengthOf, ChunkOverlapOf,
                                                           BandCountOf};
  std::vector<int> knob_lengths;
  for (Int16 p = 0; p <= kKnobTravel; ++p) {
    if (knob_lengths.empty() || knob_lengths.back() != ChunkLengthOf(p)) {
      knob_lengths.push_back(ChunkLengthOf(p));
    }
  }
  EXPECT_EQ(knob_lengths, std::vector<int>(dsp::kOfferedChunkLengths.begin(),
                                           dsp::kOfferedChunkLengths.end()));
  const dsp::Settings defaults;
  LilvWorld* w = World();
  LilvNode* side_chain = lilv_new_uri(w, LV2_CORE_PREFIX "isSideChain");
  LilvNode* reports_latency = lilv_new_uri(w, LV2_CORE__reportsLatency);
  LilvNode* enumeration = lilv_new_uri(w, LV2_CORE__enumeration);
  // Each plugin: its audio inputs and outputs, and the input on the sidechain (none: plain
  // inputs only).
  struct Layout {
    const char* uri;
    int inputs, outputs;
    const char* side_chain;
  };
  for (const Layout& layout : {Layout{kStereoUri, 3, 2, "modulator"}, Layout{kMonoUri, 2, 1, "modulator"},
                               Layout{kVoiceUri, 3, 2, "carrier_left"}, Layout{kPairUri, 2, 2, nullptr}}) {
    SCOPED_TRACE(layout.uri);
    const LilvPlugin* plugin = FindPlugin(layout.uri);
    ASSERT_NE(plugin, nullptr);
    const int first_control = layout.inputs + layout.outputs;
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin),
              static_cast<uint32_t>(first_control + 1 + dsp::kSettingCount));
    auto port = [&](const char* symbol) {
      LilvNode* s = lilv_new_string(w, symbol);
      const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, s);
      lilv_node_free(s);
      return p;
    };
    for (int i = 0; i < dsp::kSettingCount; ++i) {
      const dsp::SettingRow& row = dsp::kSettingRows[i];
      SCOPED_TRACE(row.symbol);
      const LilvPort* control = port(row.symbol);
      ASSERT_NE(control, nullptr);
      // The panel's three before the latency, the others after it.
      EXPECT_EQ(lilv_port_get_index(plugin, control),
                static_cast<uint32_t>(first_control + i + (i < dsp::kPanelSettingCount ? 0 : 1)));
      LilvNode *initial = nullptr, *lowest = nullptr, *highest = nullptr;
      lilv_port_get_range(plugin, control, &initial, &lowest, &highest);
      ASSERT_TRUE(initial != nullptr && lowest != nullptr && highest != nullptr);
      EXPECT_EQ(lilv_node_as_float(initial), row.initial);
      // The chunk length also offers a choice shorter than the knob's for low latency.
      EXPECT_EQ(lilv_node_as_float(lowest), i == dsp::kChunkLengthSetting
                                                ? dsp::kLiveChunkLengths.front()
                                                : row.lowest);
      EXPECT_EQ(lilv_node_as_float(highest), row.highest);
      for (LilvNode* n : {initial, lowest, highest}) lilv_node_free(n);
      EXPECT_EQ(dsp::ValueOf(defaults, static_cast<dsp::SettingIndex>(i)), row.initial);
      if (i < dsp::kPanelSettingCount) {
        EXPECT_EQ(KnobOf(panel, knobs[i]).value, row.initial);
        EXPECT_EQ(scales[i](0), row.lowest);
        EXPECT_EQ(scales[i](kKnobTravel), row.highest);
      }
    }
    // The chunk length is a choice of the knob's values and the low-latency one, each labelled
    // with the latency it brings at 48 kHz.
    EXPECT_TRUE(lilv_port_has_property(plugin, port("chunk_length"), enumeration));
    std::vector<int> points;
    LilvScalePoints* scale = lilv_port_get_scale_points(plugin, port("chunk_length"));
    LILV_FOREACH(scale_points, i, scale) {
      const LilvScalePoint* point = lilv_scale_points_get(scale, i);
      const int length = static_cast<int>(lilv_node_as_float(lilv_scale_point_get_value(point)));
      points.push_back(length);
      const std::string label = lilv_node_as_string(lilv_scale_point_get_label(point));
      const long ms = std::lround((length + dsp::Tail::kDelay) * 1000.0 / 48000.0);
      EXPECT_EQ(label.rfind(std::to_string(length) + " (" + std::to_string(ms) + " ms", 0), 0u)
          << label;
    }
    lilv_scale_points_free(scale);
    std::sort(points.begin(), points.end());
    EXPECT_EQ(points, std::vector<int>(dsp::kLiveChunkLengths.begin(), dsp::kLiveChunkLengths.end()));
    ASSERT_NE(port("modulator"), nullptr);
    int side_chains = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
      side_chains += lilv_port_has_property(plugin, lilv_plugin_get_port_by_index(plugin, i), side_chain);
    }
    if (layout.side_chain != nullptr) {
      ASSERT_NE(port(layout.side_chain), nullptr);
      EXPECT_TRUE(lilv_port_has_property(plugin, port(layout.side_chain), side_chain));
    } else {
      EXPECT_EQ(side_chains, 0);
    }
    ASSERT_NE(port("modulator"), nullptr);
    ASSERT_NE(port("latency"), nullptr);
    EXPECT_EQ(lilv_port_get_index(plugin, port("latency")),
              static_cast<uint32_t>(first_control + dsp::kPanelSettingCount));
    EXPECT_TRUE(lilv_port_has_property(plugin, port("latency"), reports_latency));
  }
  for (LilvNode* n : {side_chain, reports_latency, enumeration}) lilv_node_free(n);
}

// A host may read the latency before the first run (Audacity 3.2 does, once, and compensates
// by what it read): the port holds it from the moment it is connected, and from an activate on.
TEST(Lv2Description, TheLatencyPortHoldsTheLatencyBeforeTheFirstRun) {
  for (const char* uri : {kStereoUri, kMonoUri, kVoiceUri, kPairUri}) {
    SCOPED_TRACE(uri);
    Host host(uri, kRate);
    ASSERT_TRUE(host.ok()) << host.error();
    EXPECT_EQ(host.LatencyPort(), 1024 + dsp::Tail::kDelay);
    host.Set("chunk_length", 4096);
    host.Activate();
    EXPECT_EQ(host.LatencyPort(), 4096 + dsp::Tail::kDelay);
  }
}

// ---- The engine's sound

// Every block size gives the same output, sample for sample, and it is the engine's render
// after the reported latency: the same level (within 0.1 dB, stereo too) and the same band
// envelopes, and apart from the level match's finer steps, the same samples; with the
// musician's controls turned too.
TEST(Lv2Sound, ARenderInAnyBlockSizeIsTheEnginesAfterTheReportedLatency) {
  const std::vector<float> voice = Voice(3.0);
  const Planar stereo = ToPlanar(engine::enginetest::Music(3 * kRate, 2, kRate));
  const Planar mono = ToPlanar(engine::enginetest::Music(3 * kRate, 1, kRate, 9));
  struct Case {
    const char* uri;
    const Planar& carrier;
    Knobs knobs;
    std::vector<int> blocks;
  };
  const Case cases[] = {
      {kStereoUri, stereo, {1024, 124, 32}, {1, 64, 1000, 4096, 20000}},
      {kStereoUri, stereo, {4096, 512, 128}, {64, 1000}},
      {kStereoUri, stereo, {256, 512, 8}, {64, 4096}},
      {kMonoUri, mono, {2048, 300, 64}, {64, 333}},
      {kVoiceUri, stereo, {1024, 124, 32}, {64, 1000}},
      {kPairUri, mono, {512, 124, 16}, {64, 4096}},
      // The musician's controls turned, as the engine's options.
      {kStereoUri, stereo, {1024, 124, 32, 30, -6, 100}, {64, 1000}},
      {kPairUri, mono, {2048, 124, 64, 0, 3, 40}, {64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + " " + std::to_string(c.knobs.length) + "/" +
                 std::to_string(c.knobs.overlap) + "/" + std::to_string(c.knobs.bands));
    const Planar offline = EngineRender(voice, c.carrier, c.knobs);
    Planar first;
    for (int block : c.blocks) {
      SCOPED_TRACE("blocks of " + std::to_string(block));
      int latency = 0;
      Planar live = PluginRender(c.uri, voice, c.carrier, c.knobs, block, &latency);
      if (c.uri == kPairUri) {
        // One channel vocoded, on both outputs.
        ASSERT_EQ(live.rows.size(), 2u);
        EXPECT_TRUE(live.rows[0] == live.rows[1]);
        live.rows.pop_back();
      }
      ASSERT_EQ(live.rows.size(), c.carrier.rows.size());
      EXPECT_EQ(latency, c.knobs.length + dsp::Tail::kDelay);
      if (first.rows.empty()) {
        first = live;
      } else {
        EXPECT_TRUE(live.rows == first.rows) << "not the output of blocks of " << c.blocks[0];
      }
      const long n = live.frames() - latency;
      const Planar heard = Slice(live, latency, live.frames());
      const Planar rendered = Slice(offline, 0, n);
      EXPECT_NEAR(LevelDb(heard), LevelDb(rendered), 0.1);
      EXPECT_GE(WorstBandCorrelation(heard, rendered), 0.95);
      // What is left of the difference is the level match's, which moves its gain every chunk
      // rather than every batch of chunks (most with the shortest chunks): under -25 dB.
      Planar difference = heard;
      for (size_t ch = 0; ch < heard.rows.size(); ++ch) {
        for (long t = 0; t < n; ++t) difference.rows[ch][t] -= rendered.rows[ch][t];
      }
      EXPECT_LT(LevelDb(difference) - LevelDb(rendered), -25.0);
    }
  }
}

// The delay between the command-line engine's render and the plugin's output, found as the lag
// at which the two differ least (over 4096 frames from the first second on, lags up to two of
// the longest chunks), is the latency the plugin reports, at every chunk length; one frame
// either side, they differ far more.
TEST(Lv2Sound, TheReportedLatencyIsTheDelayOfTheSound) {
  const std::vector<float> voice = Voice(1.5);
  const Planar carrier = ToPlanar(engine::enginetest::Music(voice.size(), 2, kRate, 4));
  for (int length : dsp::kLiveChunkLengths) {
    SCOPED_TRACE(length);
    const Knobs knobs{length, 124, 32};
    const Planar offline = EngineRender(voice, carrier, knobs);
    int latency = -1;
    const Planar live = PluginRender(kStereoUri, voice, carrier, knobs, 64, &latency);
    ASSERT_FALSE(live.rows.empty());
    const long from = kRate;
    const long count = 4096;
    auto difference_at = [&](long lag) {
      double sum = 0.0;
      for (int c = 0; c < 2; ++c) {
        for (long t = from; t < from + count; ++t) {
          const double d = static_cast<double>(live.rows[c][t]) - offline.rows[c][t - lag];
          sum += d * d;
        }
      }
      return sum;
    };
    long best = 0;
    for (long lag = 1; lag <= 2 * 4096 + dsp::Tail::kDelay; ++lag) {
      if (difference_at(lag) < difference_at(best)) best = lag;
    }
    EXPECT_EQ(best, latency);
    EXPECT_GT(difference_at(best - 1), 5 * difference_at(best));
    EXPECT_GT(difference_at(best + 1), 5 * difference_at(best));
  }
}

// The low-latency choice: the output follows the voice within 5.5 ms at 44.1 kHz and 48 kHz, as
// the latency the plugin reports, which is where the vocoded sound's onsets are (see above).
TEST(Lv2Sound, TheLowLatencyChoiceFollowsTheVoiceWithin5Point5Ms) {
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    Host host(kStereoUri, rate);
    ASSERT_TRUE(host.ok()) << host.error();
    host.Set("chunk_length", dsp::kLowLatencyChunkLength);
    const long frames = static_cast<long>(rate / 4);
    const std::vector<float> voice(frames, 0.0f);
    host.Process(voice, Planar{{voice, voice}}, 64);
    EXPECT_EQ(host.latency(), dsp::kLowLatencyChunkLength + dsp::Tail::kDelay);
    EXPECT_LE(host.latency() / rate, 5.5e-3);
  }
}

// ---- Presets

// The bundle's presets, named by sound, apply to every plugin: each sets every control to a
// value its port takes, and run with it, the plugin has the preset's chunk length.
TEST(Lv2Presets, EveryPluginListsThePresetsNamedBySoundAndEachSetsEveryControl) {
  LilvWorld* w = World();
  LilvNode* preset_class = lilv_new_uri(w, LV2_PRESETS__Preset);
  LilvNode* label_uri = lilv_new_uri(w, LILV_NS_RDFS "label");
  std::vector<std::string> uris;
  static std::vector<std::string> mapped;
  LV2_URID_Map map{nullptr, [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID {
                     const auto it = std::find(mapped.begin(), mapped.end(), uri);
                     if (it != mapped.end()) return static_cast<LV2_URID>(it - mapped.begin() + 1);
                     mapped.emplace_back(uri);
                     return static_cast<LV2_URID>(mapped.size());
                   }};
  for (const char* uri : {kStereoUri, kMonoUri, kVoiceUri, kPairUri}) {
    SCOPED_TRACE(uri);
    const LilvPlugin* plugin = FindPlugin(uri);
    ASSERT_NE(plugin, nullptr);
    LilvNodes* presets = lilv_plugin_get_related(plugin, preset_class);
    std::vector<std::string> labels;
    LILV_FOREACH(nodes, i, presets) {
      const LilvNode* preset = lilv_nodes_get(presets, i);
      lilv_world_load_resource(w, preset);
      LilvNodes* label = lilv_world_find_nodes(w, preset, label_uri, nullptr);
      ASSERT_NE(label, nullptr);
      labels.push_back(lilv_node_as_string(lilv_nodes_get_first(label)));
      lilv_nodes_free(label);
      SCOPED_TRACE(labels.back());
      LilvState* state = lilv_state_new_from_world(w, &map, preset);
      ASSERT_NE(state, nullptr);
      struct Seen {
        Host* host;
        std::vector<std::string> symbols;
        float chunk_length = 0;
      };
      Host host(uri, kRate);
      ASSERT_TRUE(host.ok()) << host.error();
      Seen seen{&host, {}};
      lilv_state_emit_port_values(
          state,
          [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
            Seen& s = *static_cast<Seen*>(data);
            (void)type;
            ASSERT_EQ(size, sizeof(float));
            const float v = *static_cast<const float*>(value);
            EXPECT_TRUE(s.host->Set(symbol, v)) << symbol;
            s.symbols.emplace_back(symbol);
            if (std::string(symbol) == "chunk_length") s.chunk_length = v;
          },
          &seen);
      lilv_state_free(state);
      std::vector<std::string> every;
      for (const dsp::SettingRow& row : dsp::kSettingRows) every.emplace_back(row.symbol);
      std::sort(seen.symbols.begin(), seen.symbols.end());
      std::sort(every.begin(), every.end());
      EXPECT_EQ(seen.symbols, every);
      const std::vector<float> quiet(kRate / 10, 0.0f);
      Planar carrier;
      carrier.rows.assign(host.channels(), quiet);
      host.Process(quiet, carrier, 64);
      EXPECT_EQ(host.latency(), seen.chunk_length + dsp::Tail::kDelay);
    }
    lilv_nodes_free(presets);
    for (const char* sound : {"Classic", "Robot", "Choir", "Whisper", "Fine", "Low Latency"}) {
      EXPECT_NE(std::find(labels.begin(), labels.end(), sound), labels.end()) << sound;
    }
  }
  lilv_node_free(preset_class);
  lilv_node_free(label_uri);
}

// ---- Controls

// A smooth carrier (so that a click stands out): a chord of band-limited sawtooths, every
// harmonic under 3 kHz, detuned a little on the right.
Planar Chord(long frames) {
  Planar p;
  p.rows.assign(2, std::vector<float>(frames));
  for (int c = 0; c < 2; ++c) {
    for (double root : {110.0, 138.6, 164.8}) {
      const double hz = root * (1.0 + 0.003 * c);
      for (int h = 1; hz * h < 3000.0; ++h) {
        for (long t = 0; t < frames; ++t) {
          p.rows[c][t] += static_cast<float>(0.12 / h * std::sin(2 * M_PI * hz * h * t / kRate));
        }
      }
    }
  }
  return p;
}

// Each control turned while a voice without consonants plays over a smooth carrier, in blocks
// of 64: the latency follows the chunk length, no sample steps further than the sound does by
// itself (a run that keeps either setting), and once the crossfade is over the output is a run
// with the new setting from the start, but for the level, which goes on from where it was.
TEST(Lv2Controls, AControlTurnedMidStreamTakesEffectWithoutAClick) {
  const std::vector<float> voice = Voice(4.0, /*hiss=*/false);
  const Planar carrier = Chord(4 * kRate);
  const long change = 2 * kRate + kRate * 35 / 400;  // mid-syllable
  struct Case {
    const char* symbol;
    Knobs before, after;
  };
  const Case cases[] = {
      {"chunk_length", {1024, 124, 32}, {4096, 124, 32}},
      {"chunk_length", {2048, 124, 32}, {256, 124, 32}},
      {"chunk_overlap", {1024, 124, 32}, {1024, 400, 32}},
      {"band_count", {1024, 124, 32}, {1024, 124, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol + std::string(" to ") + std::to_string(c.after.length) + "/" +
                 std::to_string(c.after.overlap) + "/" + std::to_string(c.after.bands));
    const Planar old_run = PluginRender(kStereoUri, voice, carrier, c.before, 64);
    int new_latency = 0;
    const Planar new_run = PluginRender(kStereoUri, voice, carrier, c.after, 64, &new_latency);
    Host host(kStereoUri, kRate);
    ASSERT_TRUE(host.ok()) << host.error();
    host.Set("chunk_length", c.before.length);
    host.Set("chunk_overlap", c.before.overlap);
    host.Set("band_count", c.before.bands);
    std::vector<std::pair<long, float>> latencies;
    const Planar out = host.Process(voice, carrier, 64, [&](long t) {
      if (t >= change) {
        host.Set("chunk_length", c.after.length);
        host.Set("chunk_overlap", c.after.overlap);
        host.Set("band_count", c.after.bands);
      }
      latencies.emplace_back(t, host.latency());
    });
    EXPECT_EQ(host.latency(), new_latency);
    // The new setting took over soon after the change.
    long took_over = -1;
    for (const auto& [t, l] : latencies) {
      if (l == new_latency && took_over < 0 && t >= change) took_over = t;
    }
    if (c.before.length != c.after.length) {
      ASSERT_GE(took_over, change);
      // A run for the request, the runs to catch up, then at most a step of the old setting.
      const long catching_up = (dsp::LivePath::kHistory / dsp::LivePath::kCatchUp + 2) * 64;
      EXPECT_LE(took_over, change + catching_up + c.before.length);
    }
    // Stretch by stretch of 32 frames from the change until the crossfade is surely over: the
    // largest step, against the largest of either run alone there.
    double worst = 0.0;
    for (long from = change; from < change + 3 * 4096 + dsp::LivePath::kCrossfade; from += 32) {
      const double own = std::max(
          {LargestStep(old_run, from, from + 32), LargestStep(new_run, from, from + 32), 1e-3});
      worst = std::max(worst, LargestStep(out, from, from + 32) / own);
    }
    EXPECT_LE(worst, 1.25);
    // After the crossfade and a chunk: the new setting's sound, at a level that went on from the
    // old setting's and moves to the new one's at the level match's pace (within 1.5 dB).
    const long settled = change + 2 * 4096 + dsp::LivePath::kCrossfade;
    const Planar now = Slice(out, settled, out.frames());
    const Planar fresh = Slice(new_run, settled, out.frames());
    EXPECT_GE(WorstBandCorrelation(now, fresh), 0.99);
    EXPECT_NEAR(LevelDb(now), LevelDb(fresh), 1.5);
  }
}

// Every turn takes effect, not only the first: a second turn to a third setting, and a third
// back to the first, each heard as a fresh run of its setting once it has taken over, with the
// host's worker and (the plain-input plugin) without it.
TEST(Lv2Controls, ASecondTurnTakesEffectAndAThirdTurnsBack) {
  const std::vector<float> voice = Voice(4.0);
  const Planar chord = Chord(4 * kRate);
  struct Turn {
    long at;
    Knobs knobs;
  };
  const Turn turns[] = {{0, {1024, 124, 32}},
                        {kRate, {4096, 300, 100}},
                        {2 * kRate, {256, 124, 16}},
                        {3 * kRate, {1024, 124, 32}}};
  for (bool worker : {true, false}) {
    SCOPED_TRACE(worker ? "with the worker" : "without the worker");
    const char* uri = worker ? kStereoUri : kPairUri;
    const Planar carrier = worker ? chord : Planar{{chord.rows[0]}};
    Planar fresh[std::size(turns)];
    int latency[std::size(turns)] = {};
    for (size_t i = 0; i < std::size(turns); ++i) {
      fresh[i] = PluginRender(uri, voice, carrier, turns[i].knobs, 64, &latency[i]);
    }
    Host host(uri, kRate, worker);
    ASSERT_TRUE(host.ok()) << host.error();
    std::vector<float> reported(voice.size() / 64 + 1);
    const Planar out = host.Process(voice, carrier, 64, [&](long t) {
      for (const Turn& turn : turns) {
        if (t == turn.at) {
          host.Set("chunk_length", turn.knobs.length);
          host.Set("chunk_overlap", turn.knobs.overlap);
          host.Set("band_count", turn.knobs.bands);
        }
      }
      if (t > 0) reported[t / 64 - 1] = host.latency();  // after the block before t
    });
    for (size_t i = 0; i < std::size(turns); ++i) {
      SCOPED_TRACE("turn " + std::to_string(i));
      // Taken over, faded in and a chunk on: the setting's own sound and latency.
      const long from = turns[i].at + kRate / 2;
      const long to = i + 1 < std::size(turns) ? turns[i + 1].at : out.frames();
      EXPECT_EQ(reported[to / 64 - 2], latency[i]);
      EXPECT_GE(WorstBandCorrelation(Slice(out, from, to), Slice(fresh[i], from, to)), 0.99);
    }
  }
}

// A host without the worker (an offline tool) gets the plain-input plugin's control changes
// too: the stream for the new settings is made in run() itself, and takes over as it does with
// the worker.
TEST(Lv2Controls, WithoutTheWorkerAControlChangeTakesEffectAsWithIt) {
  const std::vector<float> voice = Voice(2.0);
  const Planar carrier = ToPlanar(engine::enginetest::Music(2 * kRate, 1, kRate, 3));
  Planar outputs[2];
  for (bool worker : {true, false}) {
    Host host(kPairUri, kRate, worker);
    ASSERT_TRUE(host.ok()) << host.error();
    outputs[worker] = host.Process(voice, carrier, 64, [&](long t) {
      if (t >= kRate / 2) host.Set("chunk_length", 4096);
    });
    EXPECT_EQ(host.latency(), 4096 + dsp::Tail::kDelay);
  }
  EXPECT_TRUE(outputs[0].rows == outputs[1].rows);
}

// ---- What a host at fault does not break

// The latency a host sees after `seconds` of the voice in blocks of 64 with `host`'s faults,
// once Chunk Length is turned to `length` at the start.
float LatencyAfter(Host& host, double seconds, int length) {
  const long frames = static_cast<long>(seconds * kRate);
  const std::vector<float> voice = Voice(seconds);
  const Planar carrier = ToPlanar(engine::enginetest::Music(frames, host.channels(), kRate, 2));
  host.Set("chunk_length", length);
  host.Process(voice, carrier, 64);
  return host.latency();
}

// A reply the worker could not send (the host's reply queue full), a request the host never
// worked on, and a reply that came only after the host activated the plugin afresh: later
// control changes still take effect (the plugin asks again at once where the reply could not be
// sent, and after a second where none comes), and the late reply's settings never take over.
TEST(Lv2Faults, ALostOrLateWorkerReplyNeverStopsLaterControlChanges) {
  for (const char* uri : {kStereoUri, kMonoUri, kVoiceUri, kPairUri}) {
    SCOPED_TRACE(uri);
    {
      Host host(uri, kRate);
      ASSERT_TRUE(host.ok()) << host.error();
      host.Activate();
      host.refuse_responses = 1;
      EXPECT_EQ(LatencyAfter(host, 0.5, 2048), 2048 + dsp::Tail::kDelay);
      EXPECT_EQ(LatencyAfter(host, 0.5, 512), 512 + dsp::Tail::kDelay);
      // And after a new activation.
      host.Deactivate();
      host.Activate();
      host.refuse_responses = 1;
      EXPECT_EQ(LatencyAfter(host, 0.5, 256), 256 + dsp::Tail::kDelay);
    }
    {
      Host host(uri, kRate);
      ASSERT_TRUE(host.ok()) << host.error();
      host.Activate();
      host.drop_requests = 1;
      EXPECT_EQ(LatencyAfter(host, 0.5, 4096), 1024 + dsp::Tail::kDelay);
      EXPECT_EQ(LatencyAfter(host, 1.0, 4096), 4096 + dsp::Tail::kDelay);
    }
    {
      Host host(uri, kRate);
      ASSERT_TRUE(host.ok()) << host.error();
      host.Activate();
      host.hold_responses = true;
      EXPECT_EQ(LatencyAfter(host, 0.1, 4096), 1024 + dsp::Tail::kDelay);
      host.Deactivate();
      host.Set("chunk_length", 512);
      host.Activate();
      host.hold_responses = false;
      EXPECT_EQ(LatencyAfter(host, 1.5, 512), 512 + dsp::Tail::kDelay);
    }
  }
}

// Any input gives finite output within full scale: a stretch of a fifth of a second of numbers no
// sound holds, on the voice and the carrier, at once or in turn. The output goes on at once: from
// a chunk and the latency after the stretch, it sounds again (within 12 dB of a run without it)
// where the stretch was no number, and in every case it is never silent for long.
TEST(Lv2Faults, AnyInputGivesFiniteOutputWithinFullScale) {
  const long frames = 2 * kRate;
  const std::vector<float> clean_voice = Voice(2.0);
  const Planar clean_carrier = ToPlanar(engine::enginetest::Music(frames, 2, kRate, 7));
  const Planar reference = PluginRender(kStereoUri, clean_voice, clean_carrier, {1024, 124, 32}, 64);
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const long from = kRate / 2, to = from + kRate / 5;
  struct Case {
    float value;
    bool voice, carrier;
  };
  const Case cases[] = {{1e30f, true, true},   {-1e30f, true, false}, {3.4e38f, false, true},
                        {kNaN, true, true},    {kNaN, true, false},   {kNaN, false, true},
                        {kInf, true, true},    {-kInf, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.voice ? " on the voice" : "") +
                 (c.carrier ? " on the carrier" : ""));
    std::vector<float> voice = clean_voice;
    Planar carrier = clean_carrier;
    for (long t = from; t < to; ++t) {
      if (c.voice) voice[t] = c.value;
      if (c.carrier) carrier.rows[t % 2][t] = c.value;
    }
    for (int block : {64, 1000}) {
      SCOPED_TRACE(block);
      const Planar out = PluginRender(kStereoUri, voice, carrier, {1024, 124, 32}, block);
      ASSERT_EQ(out.rows.size(), 2u);
      long bad = 0;
      for (const auto& row : out.rows) {
        for (float v : row) bad += !(std::isfinite(v) && std::fabs(v) <= 1.0f);
      }
      EXPECT_EQ(bad, 0);
      const long after = to + 2 * 1024 + dsp::Tail::kDelay;
      const double level = LevelDb(Slice(out, after, after + kRate / 4));
      if (std::isnan(c.value)) {
        EXPECT_NEAR(level, LevelDb(Slice(reference, after, after + kRate / 4)), 12.0);
      }
      EXPECT_GT(LevelDb(Slice(out, frames - kRate / 2, frames)), -40.0);
    }
  }
}

// A plugin that cannot start says why in the host's log: the sidechain plugins without the
// host's worker (they make no stream in run(), so they are hard real-time capable), and any of
// them at a sample rate that is no rate.
TEST(Lv2Faults, AFailedStartSaysWhyInTheHostsLog) {
  for (const char* uri : {kStereoUri, kMonoUri, kVoiceUri}) {
    SCOPED_TRACE(uri);
    Host host(uri, kRate, /*worker=*/false);
    EXPECT_FALSE(host.ok());
    EXPECT_NE(host.logged().find("worker"), std::string::npos) << host.logged();
  }
  for (const char* uri : {kStereoUri, kPairUri}) {
    SCOPED_TRACE(uri);
    Host host(uri, 0.0);
    EXPECT_FALSE(host.ok());
    EXPECT_NE(host.logged().find("sample rate"), std::string::npos) << host.logged();
  }
  Host without(kPairUri, kRate, /*worker=*/false);
  EXPECT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(without.logged(), "");
}

// ---- Silence

// Silence in is silence out, exactly; a sound that stops dies away to exact zeros without a
// denormal number on the way; and the host's floating-point mode is left as it was.
TEST(Lv2Silence, SilenceInIsSilenceOutAndASoundDiesAwayToExactZeros) {
  const long frames = 2 * kRate;
  std::vector<float> voice = Voice(2.0);
  Planar carrier = ToPlanar(engine::enginetest::Music(frames, 2, kRate, 6));
  const long stop = kRate / 2;
  for (long t = stop; t < frames; ++t) voice[t] = 0.0f;
  for (int block : {1, 64, 4096}) {
    SCOPED_TRACE(block);
    Host host(kStereoUri, kRate);
    ASSERT_TRUE(host.ok()) << host.error();
    const std::vector<float> nothing(kRate);
    const Planar silent{{nothing, nothing}};
#if defined(__SSE__)
    const unsigned mode = _mm_getcsr();
#endif
    const Planar quiet = host.Process(nothing, silent, block);
#if defined(__SSE__)
    EXPECT_EQ(_mm_getcsr(), mode);
#endif
    for (const auto& row : quiet.rows) {
      EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](float v) { return v == 0.0f; }));
    }
    const Planar out = host.Process(voice, carrier, block);
    EXPECT_GT(LevelDb(Slice(out, 0, stop)), -40.0);
    // Within half a second of the voice's end, the output is zero and stays so.
    for (const auto& row : out.rows) {
      for (long t = 0; t < frames; ++t) {
        ASSERT_FALSE(std::fpclassify(row[t]) == FP_SUBNORMAL) << "frame " << t;
        if (t >= stop + kRate / 2) {
          ASSERT_EQ(row[t], 0.0f) << "frame " << t;
        }
      }
    }
  }
}

// ---- Hosts that exist

// lv2file (a host without the worker or sidechains, its controls set on its command line) renders
// a stereo file with the voice on the left and the carrier on the right through the plain-input
// plugin exactly as the lilv host here does with the same blocks.
TEST(Lv2Hosts, Lv2fileRendersAsThisHostDoes) {
#if defined(ORVANE_SANITIZED)
  GTEST_SKIP() << "a plain host cannot load the sanitizer build's plugin";
#endif
  const long frames = kRate;
  const std::vector<float> voice = Voice(1.0);
  const Planar carrier = ToPlanar(engine::enginetest::Music(frames, 1, kRate, 8));
  TempDir dir;
  // lv2file gives the file's channels to the plugin's audio inputs in their order.
  Sound in{2, kRate, {}};
  for (long t = 0; t < frames; ++t) {
    in.samples.insert(in.samples.end(), {voice[t], carrier.rows[0][t]});
  }
  WriteSound(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string command = std::string("LV2_PATH='") + ORVANE_LV2_BUNDLE +
                              "/..' lv2file -b 64 -p chunk_length:2048 -p band_count:20 -i '" +
                              (dir / "in.wav") + "' -o '" + (dir / "out.wav") + "' " + kPairUri +
                              " >'" + (dir / "log") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << engine::enginetest::ReadBytes(dir / "log");
  const Planar rendered = ToPlanar(ReadSound(dir / "out.wav"));

  // lv2file sets the controls once the plugin is active.
  Host host(kPairUri, kRate, /*worker=*/false);
  ASSERT_TRUE(host.ok()) << host.error();
  host.Activate();
  host.Set("chunk_length", 2048);
  host.Set("band_count", 20);
  const Planar here = host.Process(voice, carrier, 64);
  EXPECT_EQ(host.latency(), 2048 + dsp::Tail::kDelay);
  ASSERT_EQ(rendered.rows.size(), 2u);
  ASSERT_EQ(rendered.frames(), frames);
  EXPECT_TRUE(rendered.rows == here.rows);
  EXPECT_GT(LevelDb(here), -40.0);
}

}  // namespace
}  // namespace orvane::lv2test
