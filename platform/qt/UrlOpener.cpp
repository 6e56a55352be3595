/*
 * Holds the process-wide opener and puts the checks in front of its virtual method: links pass the
 * scheme test, paths must exist, and then openCheckedURL runs.
 */
#include "platform/qt/UrlOpener.h"

#include "platform/qt/DesktopUrlOpener.h"

#include <QFileInfo>

#include <atomic>

namespace vx {

namespace {
// Built on first use. The atomic pointer lets threads load and replace the opener at once.
std::atomic<std::shared_ptr<UrlOpener>>& slot() {
    static std::atomic<std::shared_ptr<UrlOpener>> s{std::make_shared<DesktopUrlOpener>()};
    return s;
}
}  // namespace

bool UrlOpener::isOpenableLink(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address sits in the path; there is no host to test.
    if (scheme == "mailto") return !url.path().isEmpty();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool UrlOpener::openURL(const QUrl& url) { return isOpenableLink(url) && openCheckedURL(url); }

bool UrlOpener::openFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return false;
    return openCheckedURL(QUrl::fromLocalFile(info.absoluteFilePath()));
}

std::shared_ptr<UrlOpener> UrlOpener::shared() { return slot().load(); }

void UrlOpener::setShared(std::shared_ptr<UrlOpener> opener) {
    slot().store(opener ? std::move(opener) : std::make_shared<DesktopUrlOpener>());
}

}  // namespace vx
