// The flow table on the Win32 window, in this Wine prefix, against the
// stand-in service of the standin_service fixture.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <gtest/gtest.h>

#include "win32_window_driver.h"

namespace vq::test {
using FlowDrivers = ::testing::Types<Win32WindowDriver>;
}  // namespace vq::test

#include "flow_table.h"

int main(int argc, char** argv) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
