#include "wizard/qt/resource_file.h"

#include <QFile>

namespace vq::gui {

QString ResourcePath(const char* name) { return QStringLiteral(":/wizard/") + QString::fromUtf8(name); }

QString ResourceText(const char* name) {
  QFile file(ResourcePath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace vq::gui
