// Nothing the plugin does in the audio thread allocates: its run() and its handling of the
// worker's responses, in blocks of every size, while each control is turned (so that streams
// are offered, take over, fade and retire), and no plugin that claims to be hard real-time
// capable allocates there without the worker either. What the host never hands back is freed
// at cleanup. Counted by an allocator interposed for the whole process (the plugin's shared
// object and the libraries it uses included), which counts the calls made on the audio thread
// while the host is inside one of those calls, and the blocks allocated and not yet freed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/lv2/host.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

thread_local bool g_watched = false;  // this thread is inside a call being watched
thread_local bool g_in_worker = false;
long g_audio_allocations = 0;
long g_worker_allocations = 0;
std::atomic<long> g_blocks{0};  // allocated and not yet freed

void Count() {
  if (g_watched) ++g_audio_allocations;
  if (g_in_worker) ++g_worker_allocations;
}

void* Allocated(void* p) {
  if (p != nullptr) ++g_blocks;
  return p;
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  Count();
  return Allocated(__libc_malloc(size));
}
void* calloc(size_t count, size_t size) {
  Count();
  return Allocated(__libc_calloc(count, size));
}
void* realloc(void* p, size_t size) {
  Count();
  void* moved = __libc_realloc(p, size);
  if (p == nullptr) Allocated(moved);
  if (p != nullptr && size == 0 && moved == nullptr) --g_blocks;
  return moved;
}
void free(void* p) {
  if (p != nullptr) {
    Count();
    --g_blocks;
  }
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return Allocated(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return Allocated(__libc_memalign(alignment, size));
}
int posix_memalign(void** p, size_t alignment, size_t size) {
  Count();
  *p = Allocated(__libc_memalign(alignment, size));
  return *p != nullptr ? 0 : ENOMEM;
}
}

namespace orvane::lv2test {
namespace {

constexpr int kRate = 48000;

TEST(Lv2RealTime, TheAudioThreadsCallsAllocateAndFreeNothing) {
  for (const char* uri : {kStereoUri, kMonoUri, kVoiceUri, kPairUri}) {
    for (int block : {1, 64, 1000, 4096}) {
      SCOPED_TRACE(std::string(uri) + ", blocks of " + std::to_string(block));
      Host host(uri, kRate);
      ASSERT_TRUE(host.ok()) << host.error();
      const long frames = 3 * kRate;
      std::vector<float> modulator(frames);
      Planar carrier;
      carrier.rows.assign(host.channels(), std::vector<float>(frames));
      unsigned noise = 1;
      for (long t = 0; t < frames; ++t) {
        noise = noise * 1664525u + 1013904223u;
        modulator[t] = static_cast<float>(noise >> 8) / (1 << 24) - 0.5f;
        for (auto& row : carrier.rows) row[t] = 0.3f * ((t % 200) / 100.0f - 1.0f);
      }
      host.on_audio_thread = [](bool in) { g_watched = in; };
      host.on_worker = [](bool in) { g_in_worker = in; };
      g_audio_allocations = 0;
      g_worker_allocations = 0;
      // Every half second another control is turned; the last turn comes back to the default.
      host.Process(modulator, carrier, block, [&](long t) {
        const long step = t / (kRate / 2);
        if (step == 1) host.Set("chunk_length", 4096);
        if (step == 2) host.Set("chunk_overlap", 512), host.Set("dry", 20);
        if (step == 3) host.Set("band_count", 128), host.Set("envelope_time", 80);
        if (step == 4) host.Set("output_gain", -3);
        if (step == 4) host.Set("chunk_length", 256);
        if (step == 5) host.Set("chunk_length", 1024);
      });
      host.on_audio_thread = nullptr;
      host.on_worker = nullptr;
      EXPECT_EQ(g_audio_allocations, 0);
      // The worker made and freed the streams for the new settings (so the count counts).
      EXPECT_GE(host.work_done(), 10);
      EXPECT_GT(g_worker_allocations, 0);
      EXPECT_EQ(host.latency(), 1024 + 128);
    }
  }
}

// Without the worker, the plain-input plugin (which does not claim to be hard real-time
// capable) has the streams for new settings made in run(); with the settings left alone, its
// runs allocate nothing either.
TEST(Lv2RealTime, WithoutTheWorkerRunsAllocateNothingWhileTheSettingsStay) {
  Host host(kPairUri, kRate, /*worker=*/false);
  ASSERT_TRUE(host.ok()) << host.error();
  host.Activate();
  host.Set("chunk_length", 2048);
  std::vector<float> modulator(kRate, 0.1f);
  Planar carrier{{std::vector<float>(kRate, 0.2f)}};
  host.Process(modulator, carrier, 64);  // the change is made and faded
  EXPECT_EQ(host.latency(), 2048 + 128);
  host.on_audio_thread = [](bool in) { g_watched = in; };
  g_audio_allocations = 0;
  host.Process(modulator, carrier, 64);
  host.on_audio_thread = nullptr;
  EXPECT_EQ(g_audio_allocations, 0);
}

// Every plugin that claims to be hard real-time capable, instantiated without the worker, either
// refuses to start (saying why) or allocates nothing in the audio thread while each control is
// turned.
TEST(Lv2RealTime, APluginThatClaimsHardRealTimeNeverAllocatesInRunWithoutTheWorker) {
  LilvNode* hard_rt = lilv_new_uri(World(), LV2_CORE__hardRTCapable);
  for (const char* uri : {kStereoUri, kMonoUri, kVoiceUri, kPairUri}) {
    SCOPED_TRACE(uri);
    const LilvPlugin* plugin = FindPlugin(uri);
    ASSERT_NE(plugin, nullptr);
    if (!lilv_plugin_has_feature(plugin, hard_rt)) continue;
    Host host(uri, kRate, /*worker=*/false);
    if (!host.ok()) {
      EXPECT_NE(host.logged().find("worker"), std::string::npos) << host.logged();
      continue;
    }
    host.Activate();
    const long frames = kRate;
    std::vector<float> modulator(frames, 0.1f);
    Planar carrier;
    carrier.rows.assign(host.channels(), std::vector<float>(frames, 0.2f));
    host.on_audio_thread = [](bool in) { g_watched = in; };
    g_audio_allocations = 0;
    host.Process(modulator, carrier, 64, [&](long t) {
      host.Set("chunk_length", t < frames / 2 ? 2048 : 512);
    });
    host.on_audio_thread = nullptr;
    EXPECT_EQ(g_audio_allocations, 0);
  }
  lilv_node_free(hard_rt);
}

// A stream the worker made whose reply the host never hands back, and a retired stream whose
// freeing the host never works on, are freed when the host cleans the plugin up: every block
// allocated while a host lived is freed once it is gone.
TEST(Lv2RealTime, WhatTheHostNeverHandsBackIsFreedAtCleanup) {
  const long frames = kRate;
  std::vector<float> modulator(frames, 0.1f);
  Planar carrier{{std::vector<float>(frames, 0.2f), std::vector<float>(frames, -0.2f)}};
  // hold: the reply to the change is never handed back; drop: the request to free the stream
  // the change retired is never worked on.
  auto life = [&](bool hold) {
    Host host(kStereoUri, kRate);
    ASSERT_TRUE(host.ok()) << host.error();
    host.Activate();
    host.hold_responses = hold;
    host.Process(modulator, carrier, 64, [&](long t) {
      host.Set("chunk_length", 2048);
      if (!hold && t > 0 && host.latency() == 2048 + 128) host.drop_requests = 1000;
    });
    EXPECT_GE(host.work_done(), 1);
    EXPECT_EQ(host.latency(), hold ? 1024 + 128 : 2048 + 128);
  };
  for (bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "a reply never handed back" : "a stream to free never worked on");
    life(hold);  // whatever is made once for the process
    const long before = g_blocks.load();
    life(hold);
    EXPECT_EQ(g_blocks.load(), before);
  }
}

}  // namespace
}  // namespace orvane::lv2test
