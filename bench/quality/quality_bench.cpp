// The engine's sound, measured: renders a matrix of modulators, carriers and settings with the
// real `vocoder` program and prints every figure with its bound, PASS or FAIL. The material comes
// from run.sh; the definitions of the figures are in README.md.
//
// Usage: quality_bench VOCODER MATERIAL_DIR RENDER_DIR
// Exit status: 0 when every figure holds, 1 when one does not, 2 when the run itself failed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench.h"

namespace quality {
namespace {

// The matrix's settings: the panel's default, the shortest chunk with no overlap, the longest,
// half overlap, and a long chunk with no overlap and few bands.
const Setting kSettings[] = {
    {1024, 124, 32}, {256, 0, 16}, {4096, 512, 128}, {512, 256, 64}, {2048, 0, 8}};
// The quick form's (CI): the default and the two long chunks.
const Setting kQuickSettings[] = {{1024, 124, 32}, {4096, 512, 128}, {2048, 0, 8}};
// The noise floors (dBFS) under the pre-echo figure's bursts.
const int kFloors[] = {-60, -50, -40};
// Further settings a file vocoded with itself is rendered at.
const Setting kIdentitySettings[] = {{256, 512, 128}, {3000, 124, 32}, {16, 8, 9}, {2048, 1024, 1}};

}  // namespace

int Bench::Run(const std::set<std::string>& only, int jobs, bool quick) {
  // The goals the engine does not reach yet (README.md): printed, not judged, in the quick form.
  if (quick) report_.Open({"image", "music clarity", "music STOI", "balance"});
  std::vector<Setting> matrix, identity;
  for (const Setting& s : kSettings) {
    const bool in_quick = std::any_of(std::begin(kQuickSettings), std::end(kQuickSettings),
                                      [&](const Setting& q) { return q.Name() == s.Name(); });
    if ((only.empty() || only.count(s.Name())) && (!quick || in_quick)) matrix.push_back(s);
  }
  for (const Setting& s : kIdentitySettings) {
    if (!quick && (only.empty() || only.count(s.Name()))) identity.push_back(s);
  }
  for (const Setting& s : matrix) {
    matrix_.insert(s.Name());
    for (const auto& [v, c] : MatrixPairs()) Pair(v, c, s);
    for (const char* v : kMusicVoices) {
      for (const char* c : kMusicCarriers) Pair(v, c, s);
    }
    for (const auto& [v, c] : HissPairs()) Pair(v, c, s);
    for (const char* v : kRoomFloors) {
      for (const char* c : kOnsetCarriers) Pair(v, c, s);
    }
    for (const char* v : kRoomVoices) {
      for (const char* c : kMusicCarriers) Pair(v, c, s);
    }
    Pair("room-male", "saw-stereo", s);
    identity.push_back(s);
  }
  for (const Setting& s : identity) {
    for (const char* name : {"self-mono", "self-stereo"}) Pair(name, name, s);
  }
  if (!matrix.empty()) Want(In("male-22050"), In("saw-stereo"), matrix[0], "male-22050+saw-stereo");

  std::map<std::string, int> hops;
  for (const Setting& s : matrix) {
    hops[s.Name()] = EngineHop(s, 44100.0);
    Latency(s, hops[s.Name()], true);
    PreEcho(s, hops[s.Name()], true);
    for (int floor : kFloors) PreEcho(s, hops[s.Name()], true, floor);
  }
  auto pending = Pending();
  RunAll(pending, vocoder_, jobs);

  for (const Setting& s : matrix) {
    const int hop = hops[s.Name()];
    Level(s);
    Peaks(s);
    Balance(s);
    Gating(s);
    Zipper(s, hop);
    Loop(s);
    Clarity(s);
    Dark(s);
    Latency(s, hop, false);
    PreEcho(s, hop, false);
    for (int floor : kFloors) PreEcho(s, hop, false, floor);
    Onsets(s);
    RoomZipper(s, hop);
    Bleed(s);
    Music(s);
    Image(s);
    Shape(s);
    outputs_.clear();  // a setting's renders are not needed again: memory stays small
  }
  for (const Setting& s : identity) {
    Identity(s);
    if (matrix_.count(s.Name()) == 0) Shape(s);
    outputs_.clear();
  }

  std::vector<std::string> columns;
  std::vector<std::pair<std::string, int>> hop_list;
  for (const Setting& s : matrix) {
    columns.push_back(s.Name());
    hop_list.emplace_back(s.Name(), hops[s.Name()]);
  }
  return report_.Print(vocoder_, columns, hop_list);
}

}  // namespace quality

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quality_bench VOCODER MATERIAL_DIR RENDER_DIR\n");
    return 2;
  }
  std::set<std::string> only;
  if (const char* list = std::getenv("ORVANE_QUALITY_ONLY")) {
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
      if (!item.empty()) only.insert(item);
    }
  }
  int jobs = 3;
  if (const char* j = std::getenv("ORVANE_QUALITY_JOBS")) jobs = std::max(1, std::atoi(j));
  const char* quick = std::getenv("ORVANE_QUALITY_QUICK");
  try {
    quality::Bench bench(argv[1], argv[2], argv[3]);
    return bench.Run(only, jobs, quick != nullptr && std::string(quick) == "1") == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quality_bench: %s\n", e.what());
    return 2;
  }
}
