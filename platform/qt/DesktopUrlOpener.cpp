/*
 * Passes a URL on to the desktop and returns its answer.
 */
#include "platform/qt/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace vx {

bool DesktopUrlOpener::openCheckedURL(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace vx
