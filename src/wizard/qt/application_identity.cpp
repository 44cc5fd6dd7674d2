/*
 * Sets Qt's static application name, which needs no application object yet.
 */
#include "wizard/qt/application_identity.h"

#include <QGuiApplication>

namespace vq::gui {

void SetApplicationIdentity() { QGuiApplication::setApplicationName(QStringLiteral("Instalator")); }

}  // namespace vq::gui
