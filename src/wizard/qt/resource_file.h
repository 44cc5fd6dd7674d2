#pragma once
// The files of the picture table as Qt reads them, and the two HTML texts of
// the licence and privacy windows.
#include <QByteArray>
#include <QString>

#include "wizard/picture_table.h"

namespace vq::gui {

// The embedded bytes of a file of the picture table (not copied).
QByteArray ResourceBytes(const char* name);
QString ResourceText(const char* name);  // the file as UTF-8 text; empty when missing

inline QString LicenceHtml() { return ResourceText(kLicenceText); }
inline QString PrivacyHtml() { return ResourceText(kPrivacyText); }

}  // namespace vq::gui
