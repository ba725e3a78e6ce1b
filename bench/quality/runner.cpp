/*
 * Runs the vocoder program as child processes for a list of renders, and asks the engine's own
 * code which hop a setting leads to. RunAll keeps up to `jobs` children going, maps each process
 * id to its render, and writes exit status and error text back into the caller's Render. The hop
 * functions start no process: they work from the numbers the engine's argument parser returns.
 */
#include "runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "dsp/vocoder.h"
#include "engine/arguments.h"

extern char** environ;

namespace quality {

namespace {

pid_t Spawn(const Render& r, const std::string& vocoder) {
  std::vector<std::string> args = {vocoder,
                                   r.mod,
                                   r.car,
                                   std::to_string(r.setting.length),
                                   std::to_string(r.setting.overlap),
                                   std::to_string(r.setting.bands),
                                   r.out};
  // These pointers go into the strings of args, which must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string err = r.out + ".err";
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, vocoder.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) throw std::runtime_error("cannot start " + vocoder);
  return pid;
}

}  // namespace

void RunAll(std::vector<Render*>& renders, const std::string& vocoder, int jobs) {
  std::map<pid_t, Render*> running;
  size_t next = 0;
  while (next < renders.size() || !running.empty()) {
    while (next < renders.size() && static_cast<int>(running.size()) < jobs) {
      running[Spawn(*renders[next], vocoder)] = renders[next];
      ++next;
    }
    int wstatus = 0;
    const pid_t pid = waitpid(-1, &wstatus, 0);
    if (pid < 0) throw std::runtime_error("waitpid failed");
    auto it = running.find(pid);
    // waitpid(-1) reaps whichever child ends first, so one that was not started here can turn up;
    // it is skipped.
    if (it == running.end()) continue;
    Render* r = it->second;
    running.erase(it);
    // A death by signal becomes 128 plus the signal's number, so signal 9 gives 137.
    r->status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::ifstream in(r->out + ".err");
    std::stringstream text;
    text << in.rdbuf();
    r->err = text.str();
  }
}

namespace {

orvane::engine::Parsed Parse(const Setting& s) {
  const orvane::engine::Parsed parsed = orvane::engine::ParseArgs(
      {"mod.wav", "car.wav", std::to_string(s.length), std::to_string(s.overlap),
       std::to_string(s.bands), "out.wav"});
  if (parsed.kind != orvane::engine::Parsed::Kind::kRun) {
    throw std::runtime_error("the engine refuses the setting " + s.Name());
  }
  return parsed;
}

}  // namespace

int EngineHop(const Setting& s, double rate) {
  const orvane::engine::Parsed parsed = Parse(s);
  return orvane::dsp::Vocoder::StepFor(parsed.request.settings.chunk_length,
                                       parsed.request.settings.chunk_overlap, rate);
}

bool HopIsSplit(const Setting& s, double rate) {
  const orvane::engine::Parsed parsed = Parse(s);
  // Subtracts the parsed overlap, not the one in s, which the parser may have changed: 1024 minus
  // 256 gives 768, and any other step counts as split.
  return EngineHop(s, rate) !=
         parsed.request.settings.chunk_length - parsed.request.settings.chunk_overlap;
}

}  // namespace quality
