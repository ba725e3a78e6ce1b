// The matrix of bench/quality: which renders it needs, the sounds it reads, and one function
// per figure (figures_level.cpp, figures_time.cpp, figures_music.cpp). README.md beside this
// file defines every figure.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "measures.h"
#include "report.h"
#include "runner.h"

namespace quality {

constexpr int kFrame10ms = 441;  // at 44.1 kHz, the rate of all the material

// The modulators and carriers run.sh makes (file name without ".wav").
inline const char* const kVoices[] = {"male", "female", "noisy"};
inline const char* const kLevelCarriers[] = {"saw-mono", "saw-stereo", "white", "pink",
                                             "antiphase"};
inline const char* const kDarkVoices[] = {"male", "female", "sibilant"};
// Mixes made like real music (run.sh), and the voices read over them.
inline const char* const kMusicCarriers[] = {"jazz", "strings", "drums", "waltz"};
inline const char* const kMusicVoices[] = {"male", "female", "male2", "female2"};
// Voices as a room and a microphone give them (run.sh): phrases out of floors of -60, -50 and
// -40 dBFS, the carriers they are read over, and two sentences for the music.
inline const char* const kRoomFloors[] = {"phrases-60", "phrases-50", "phrases-40"};
inline const char* const kOnsetCarriers[] = {"saw-mono", "pink"};
inline const char* const kRoomVoices[] = {"room-male", "room-female"};

// The 16 bands of the clarity figure: logarithmic edges from 100 Hz to 8 kHz.
extern const std::vector<double> kClarityEdges;
// The mean of the correlations of bands [first, last) of two sets of band envelopes.
double MeanCorrelation(const std::vector<std::vector<double>>& a,
                       const std::vector<std::vector<double>>& b, int first, int last);
// The zipper figure of one output at `hop`: its excess over the decoys, and in `stray` how far
// the decoys reach over their median.
double ZipperExcess(const Sound& out, int hop, double* stray);
// Every render of a setting, for the peaks, DC, output shape and bleed.
std::vector<std::pair<std::string, std::string>> MatrixPairs();
// The pairs of the hiss bleed figure: the voices with hiss over every carrier.
std::vector<std::pair<std::string, std::string>> HissPairs();

class Bench {
 public:
  Bench(std::string vocoder, std::string material, std::string renders)
      : vocoder_(std::move(vocoder)), material_(std::move(material)), dir_(std::move(renders)) {
    std::filesystem::create_directories(dir_);
  }

  // Renders the matrix at the settings named in `only` (all when empty; with `quick`, the
  // quick form's) and prints every figure; returns the number that fail.
  int Run(const std::set<std::string>& only, int jobs, bool quick);

 private:
  std::string In(const std::string& name) const { return material_ + "/" + name + ".wav"; }
  Render& Want(const std::string& mod_path, const std::string& car_path, const Setting& s,
               const std::string& name) {
    const std::string key = name + "@" + s.Name();
    auto& r = renders_[key];
    if (!r) {
      r = std::make_unique<Render>();
      r->mod = mod_path;
      r->car = car_path;
      r->setting = s;
      std::string file = key;
      std::replace(file.begin(), file.end(), '/', '_');
      r->out = dir_ + "/" + file + ".wav";
    }
    return *r;
  }
  Render& Pair(const std::string& mod, const std::string& car, const Setting& s) {
    return Want(In(mod), In(car), s, mod + "+" + car);
  }
  const Sound& ByPath(const std::string& path) {
    auto& s = inputs_[path];
    if (!s) s = std::make_unique<Sound>(ReadSound(path));
    return *s;
  }
  const Sound& Input(const std::string& name) { return ByPath(In(name)); }
  // The render's output, once it succeeded; nullptr when it did not (the shape figure fails).
  const Sound* Output(Render& r) {
    auto& s = outputs_[r.out];
    if (!s) {
      if (r.status != 0) return nullptr;
      s = std::make_unique<Sound>(ReadSound(r.out));
    }
    return s.get();
  }
  std::vector<Render*> Pending() {
    std::vector<Render*> list;
    for (auto& [key, r] : renders_) {
      if (r->status < 0) list.push_back(r.get());
    }
    return list;
  }

  void Level(const Setting& s);
  void Peaks(const Setting& s);
  void Balance(const Setting& s);
  void Gating(const Setting& s);
  void Zipper(const Setting& s, int hop);
  void Loop(const Setting& s);
  void Clarity(const Setting& s);
  void Dark(const Setting& s);
  void Bleed(const Setting& s);
  void Identity(const Setting& s);
  void Latency(const Setting& s, int hop, bool render);
  void PreEcho(const Setting& s, int hop, bool render, int floor = 0);
  void Onsets(const Setting& s);
  void RoomZipper(const Setting& s, int hop);
  void Shape(const Setting& s);
  void Music(const Setting& s);
  void Image(const Setting& s);

  const std::vector<std::vector<double>>& ModEnvelopes(const std::string& voice);

  std::string vocoder_, material_, dir_;
  Report report_;
  std::set<std::string> matrix_;  // the names of the matrix's settings in this run
  std::map<std::string, std::unique_ptr<Render>> renders_;
  std::map<std::string, std::unique_ptr<Sound>> inputs_;
  std::map<std::string, std::unique_ptr<Sound>> outputs_;
  std::map<std::string, std::vector<std::vector<double>>> envelopes_;
};


}  // namespace quality
