#pragma once
// The opener of the running desktop session (QDesktopServices: xdg-open and
// the portal behind it).

#include "platform/qt/UrlOpener.h"

namespace vx {

class DesktopUrlOpener final : public UrlOpener {
protected:
    bool openCheckedURL(const QUrl& url) override;
};

}  // namespace vx
