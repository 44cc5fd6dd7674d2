#pragma once
// Where the Qt window finds the embedded files of the picture table, and the
// two HTML texts of the licence and privacy windows.
#include <QString>

#include "wizard/picture_table.h"

namespace vq::gui {

QString ResourcePath(const char* name);  // ":/wizard/<name>"
QString ResourceText(const char* name);  // the file as UTF-8 text; empty when missing

inline QString LicenceHtml() { return ResourceText(kLicenceText); }
inline QString PrivacyHtml() { return ResourceText(kPrivacyText); }

}  // namespace vq::gui
