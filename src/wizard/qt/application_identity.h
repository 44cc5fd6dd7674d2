#pragma once
// The application's name as the platform sees it.

namespace vq::gui {

// Names the application "Instalator" without a display name: Qt appends a
// display name to every window title, and each window's title is its own
// caption alone ("Setup", "EULA", ...).
void SetApplicationIdentity();

}  // namespace vq::gui
