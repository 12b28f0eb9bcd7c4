// mpv's events, brought to the UI thread and taken in two steps. mpv's
// wakeup callback (on one of mpv's threads) only queues a drain into the UI
// thread. The drain takes every waiting event and gives each to the sink's
// Fold, which records what the event tells and calls out to nobody; only
// once mpv has none left does it call the sink's Act, which acts on what
// was recorded: raises the player's events, whose handlers may end mpv, the
// pump, or the player with them. Nothing of the pump runs after Act.
#pragma once

#include <mpv/client.h>

#include <QObject>

#include "viewer/player/mpv_client.h"

namespace cv {

class MpvEventSink {
 public:
  // One event, in mpv's order: the event's data lives until the next one.
  virtual void Fold(const mpv_event& event) = 0;
  // After the last event of a drain.
  virtual void Act() = 0;

 protected:
  ~MpvEventSink() = default;
};

class MpvEventPump : public QObject {
 public:
  // `mpv` and `sink` outlive the pump.
  MpvEventPump(MpvClient& mpv, MpvEventSink& sink);
  // Takes mpv's wakeup callback, for as long as the pump lives.
  void Start();
  ~MpvEventPump() override;
  MpvEventPump(const MpvEventPump&) = delete;
  MpvEventPump& operator=(const MpvEventPump&) = delete;

 private:
  static void WakeUp(void* self);
  // What a wakeup queues.
  void Drain();

  MpvClient& mpv_;
  MpvEventSink& sink_;
};

}  // namespace cv
