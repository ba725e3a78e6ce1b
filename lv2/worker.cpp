// The exchange between an instance's audio thread and the host's worker thread: run() asks for
// a stream for new settings and hands back the ones it is done with; the worker makes and frees
// them, never the audio thread. Every stream between the two is parked in one of the instance's
// slots (Plugin::parked), owned by the one message that names the slot, so whatever the host
// never delivers is still the instance's to free at cleanup.
#include <cstring>
#include <memory>
#include <new>

#include "lv2/instance.h"

namespace orvane::lv2plugin {

using dsp::LiveStream;
using dsp::Settings;

// Without the host's worker (the plain-input plugin only), a stream for new settings is made
// here, in run() itself, and a retired one freed here.
void MakeHere(Plugin& p, const Settings& wanted) {
  p.asked = wanted;  // not tried again until the controls change, should it fail
  try {
    auto made = std::make_unique<LiveStream>(wanted, p.channels, p.sample_rate);
    p.path->Offer(made);
  } catch (const std::bad_alloc&) {
    // The settings stay as they are.
  }
}

// Asks the worker for a stream with new settings (tried again next run if its queue is full).
void AskWorker(Plugin& p, const Settings& wanted) {
  Message m;
  m.kind = Message::kMake;
  m.settings = wanted;
  m.ticket = ++p.tickets == 0 ? ++p.tickets : p.tickets;
  if (p.worker->schedule_work(p.worker->handle, sizeof(m), &m) == LV2_WORKER_SUCCESS) {
    p.awaited = m.ticket;
    p.waited = 0;
    p.asked = wanted;
  }
}

// A stream the audio thread is done with, for the worker to free.
void Retire(Plugin& p, LiveStream* stream) {
  for (LiveStream*& s : p.to_free) {
    if (s == nullptr) {
      s = stream;
      return;
    }
  }
  delete stream;  // more retired at once than there are slots: not met in use
}

// Hands the retired streams to the worker, each in a slot of its own.
void HandOverRetired(Plugin& p) {
  for (LiveStream*& stream : p.to_free) {
    if (stream == nullptr) continue;
    for (int slot = 0; slot < kSlots; ++slot) {
      LiveStream* empty = nullptr;
      if (!p.parked[slot].compare_exchange_strong(empty, stream)) continue;
      Message m;
      m.kind = Message::kFree;
      m.slot = slot;
      if (p.worker->schedule_work(p.worker->handle, sizeof(m), &m) == LV2_WORKER_SUCCESS) {
        stream = nullptr;
      } else {
        p.parked[slot].store(nullptr);  // kept, for the next run
      }
      break;
    }
  }
}

// A request whose reply could not be sent, or has not come in time, is given up: the settings
// it was for are asked again.
void GiveUpLostReply(Plugin& p, uint32_t frames) {
  if (p.awaited == 0) return;
  p.waited += frames;
  if (p.unanswered.load() == p.awaited || p.waited > kPatience * p.sample_rate) {
    p.awaited = 0;
    p.asked = p.path->settings();
  }
}

LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size != sizeof(Message)) return LV2_WORKER_ERR_UNKNOWN;
  Message m;
  std::memcpy(&m, data, sizeof(m));
  if (m.slot >= kSlots) return LV2_WORKER_ERR_UNKNOWN;
  if (m.kind == Message::kFree) {
    if (m.slot >= 0) delete p.parked[m.slot].exchange(nullptr);
    return LV2_WORKER_SUCCESS;
  }
  LiveStream* made = nullptr;
  try {
    made = new LiveStream(m.settings, p.channels, p.sample_rate);
  } catch (const std::bad_alloc&) {
    // The settings stay as they are.
  }
  m.slot = -1;
  for (int slot = 0; made != nullptr && slot < kSlots; ++slot) {
    LiveStream* empty = nullptr;
    if (p.parked[slot].compare_exchange_strong(empty, made)) {
      m.slot = slot;
      made = nullptr;
    }
  }
  delete made;  // no slot free: as if there were no memory for it
  if (respond(handle, sizeof(m), &m) != LV2_WORKER_SUCCESS) {
    if (m.slot >= 0) delete p.parked[m.slot].exchange(nullptr);
    p.unanswered.store(m.ticket);
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponse(LV2_Handle instance, uint32_t size, const void* body) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size != sizeof(Message)) return LV2_WORKER_ERR_UNKNOWN;
  Message m;
  std::memcpy(&m, body, sizeof(m));
  if (m.slot >= kSlots) return LV2_WORKER_ERR_UNKNOWN;
  std::unique_ptr<LiveStream> made(m.slot >= 0 ? p.parked[m.slot].exchange(nullptr) : nullptr);
  if (m.ticket != p.awaited) {
    // The reply to a request given up, or asked before the host activated the plugin afresh.
    if (made != nullptr) Retire(p, made.release());
    return LV2_WORKER_SUCCESS;
  }
  p.awaited = 0;
  // The path takes it unless it already runs these settings.
  if (made != nullptr && (made->settings() == p.path->settings() || !p.path->Offer(made))) {
    Retire(p, made.release());
  }
  return LV2_WORKER_SUCCESS;
}

}  // namespace orvane::lv2plugin
