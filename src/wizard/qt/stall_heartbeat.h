#pragma once
// The Qt window's heartbeat for the stall probe: a precise timer on the UI
// thread that beats the probe every StallProbe::kBeat until it stops.
#include <QObject>
#include <QTimer>

#include "wizard/stall_probe.h"

namespace vq::gui {

class StallHeartbeat : public QObject {
  Q_OBJECT
 public:
  explicit StallHeartbeat(StallProbe& probe, QObject* parent = nullptr);

 private:
  QTimer beat_;
};

}  // namespace vq::gui
