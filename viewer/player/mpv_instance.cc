#include "viewer/player/mpv_instance.h"

#include "viewer/core/player.h"
#include "viewer/player/mpv_options.h"
#include "viewer/player/mpv_properties.h"

namespace cv {
namespace {

// The options go in before mpv_initialize, and everything after binds to
// an initialised mpv: so they are set while the members are made.
bool SetUpAndInitialize(MpvClient& mpv, MpvLog& log) {
  if (!mpv.valid()) throw PlayerError("mpv could not be created");
  const MpvSetUp setUp = SetUpMpvOptions(mpv, log.sink());
  mpv.Initialize();
  log.Start(mpv);
  return setUp.automaticDeinterlacing;
}

}  // namespace

MpvInstance::MpvInstance(MpvLog& log, MpvEventSink& events, MpvScanCalls scanCalls)
    : automaticDeinterlacing(SetUpAndInitialize(client, log)),
      frameRateHold(client),
      outputReport(client),
      scan(client, std::move(scanCalls.reachedStart), std::move(scanCalls.failed)),
      pump(client, events) {
  for (const ObservedProperty& property : ObservedProperties())
    client.Observe(property.name, property.format);
  pump.Start();
}

}  // namespace cv
