/*
 * Beats the probe from a timer until a tick finds it stopped; the probe is held by reference, so
 * must outlive the ticks.
 */
#include "wizard/qt/stall_heartbeat.h"

namespace vq::gui {

StallHeartbeat::StallHeartbeat(StallProbe& probe, QObject* parent) : QObject(parent) {
  beat_.setTimerType(Qt::PreciseTimer);
  beat_.setInterval(StallProbe::kBeat);
  connect(&beat_, &QTimer::timeout, this, [this, &probe] {
    if (probe.Stopped()) {
      beat_.stop();
      return;
    }
    probe.Beat();
  });
  beat_.start();
}

}  // namespace vq::gui
