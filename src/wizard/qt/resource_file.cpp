/*
 * Wraps embedded bytes without copying, so they must outlive the array; the text form owns its
 * characters.
 */
#include "wizard/qt/resource_file.h"

namespace vq::gui {

QByteArray ResourceBytes(const char* name) {
  const std::string_view bytes = WizardResource(name);
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ResourceText(const char* name) { return QString::fromUtf8(ResourceBytes(name)); }

}  // namespace vq::gui
