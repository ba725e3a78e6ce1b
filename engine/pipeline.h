#pragma once
// The file render's hand-over between its threads: batches of input and output in a ring of
// slots that the reader fills in order, any worker vocodes and the writer empties in order, and
// the first failure of any of them.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/vocoder.h"

namespace orvane::engine {

// One batch on its way: the input rows (modulator, then each carrier channel) as the vocoder
// takes them and the output rows it gives. Left uninitialised: the reader writes every input
// sample and the vocoder every output sample, and the memory is first touched by the thread
// that uses it, not all at once before the render starts.
struct Slot {
  std::unique_ptr<float[]> input;
  std::unique_ptr<float[]> output;
  int frames = 0;     // output frames from the batch's start that belong to the output
  bool last = false;  // no batch follows
  bool vocoded = false;
  dsp::Vocoder::Batch told;  // what the vocoder tells about it
};

// Batches from the reader through the vocoders to the writer: a ring of slots that the reader
// fills in order, any worker vocodes, and the writer empties in order. Threads that have
// nothing to do wait on a condition variable; every wait ends at once, with nothing, when a
// stage abandons the run.
class Pipeline {
 public:
  Pipeline(int slots, size_t input_floats, size_t output_floats) : slots_(slots) {
    for (Slot& s : slots_) {
      s.input.reset(new float[input_floats]);
      s.output.reset(new float[output_floats]);
    }
  }

  // The reader's: the slot for batch n, once the batch that held it before has been written.
  Slot* ToFill(int64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return abandoned_ || n - written_ < Size(); });
    return abandoned_ ? nullptr : &At(n);
  }
  void Filled(int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    filled_ = n + 1;
    ended_ = At(n).last;
    if (ended_) {
      work_.notify_all();
    } else {
      work_.notify_one();
    }
  }

  // A worker's: the next batch to vocode, or -1 when no more will come.
  int64_t ToVocode() {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.wait(lock, [&] { return abandoned_ || claimed_ < filled_ || ended_; });
    if (abandoned_ || claimed_ == filled_) return -1;
    return claimed_++;
  }
  void Vocoded(int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    At(n).vocoded = true;
    if (n == written_) done_.notify_one();
  }

  // The writer's: batch n, once it has been vocoded.
  Slot* ToWrite(int64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return abandoned_ || At(n).vocoded; });
    return abandoned_ ? nullptr : &At(n);
  }
  void Written(int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    At(n).vocoded = false;
    written_ = n + 1;
    room_.notify_one();
  }

  void Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    room_.notify_all();
    work_.notify_all();
    done_.notify_all();
  }

  Slot& At(int64_t n) { return slots_[static_cast<size_t>(n % Size())]; }

 private:
  int64_t Size() const { return static_cast<int64_t>(slots_.size()); }

  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable room_;  // the reader waits here for a free slot
  std::condition_variable work_;  // workers wait here for a filled one
  std::condition_variable done_;  // the writer waits here for the next batch to be vocoded
  int64_t filled_ = 0;            // batches [0, filled_) have been read
  int64_t claimed_ = 0;           // batches [0, claimed_) have been taken by workers
  int64_t written_ = 0;           // batches [0, written_) have been written
  bool ended_ = false;            // the last batch has been read
  bool abandoned_ = false;
};

// The first failure of any stage, rethrown by Render.
class Failure {
 public:
  void Keep(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = e;
  }
  void Rethrow() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace orvane::engine
