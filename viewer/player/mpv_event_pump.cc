#include "viewer/player/mpv_event_pump.h"

#include <QMetaObject>

namespace cv {

MpvEventPump::MpvEventPump(MpvClient& mpv, MpvEventSink& sink) : mpv_(mpv), sink_(sink) {}

void MpvEventPump::Start() { mpv_.SetWakeup(&MpvEventPump::WakeUp, this); }

MpvEventPump::~MpvEventPump() {
  // mpv calls the callback under the lock this takes: once it returns, no
  // call for this pump is under way, and any drain it queued goes with the
  // pump (Qt drops queued calls to an object that is gone).
  mpv_.SetWakeup(nullptr, nullptr);
}

void MpvEventPump::WakeUp(void* self) {
  // On one of mpv's threads: no mpv call here, only a hand-over.
  auto* pump = static_cast<MpvEventPump*>(self);
  QMetaObject::invokeMethod(
      pump, [pump] { pump->Drain(); }, Qt::QueuedConnection);
}

void MpvEventPump::Drain() {
  if (!mpv_.valid()) return;
  for (;;) {
    const mpv_event* event = mpv_wait_event(mpv_.handle(), 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    sink_.Fold(*event);
  }
  sink_.Act();  // last: it may end the pump
}

}  // namespace cv
