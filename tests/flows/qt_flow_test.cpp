// The flow table on the Qt window, headless unless a platform is chosen.
#include <gtest/gtest.h>

#include <QApplication>

#include "qt_window_driver.h"

namespace vq::test {
using FlowDrivers = ::testing::Types<QtWindowDriver>;
}  // namespace vq::test

#include "flow_table.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
