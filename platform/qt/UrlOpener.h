#pragma once
// Opens web and mail links and local files in the user's own programs. The
// process uses one opener, shared(); tests install a recording one so that no
// browser or file manager is ever started.
//
// Only http, https and mailto links are opened: a link found in a text is never
// allowed to start a local program or open a file (on Linux a file: link can
// name a .desktop launcher). Local files go through openFile, which takes a
// path the program chose itself.

#include <QString>
#include <QUrl>

#include <memory>

namespace vx {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False (and nothing opened) for any other scheme or an invalid link.
    bool openURL(const QUrl& url);
    // False when the path is not an existing file or folder.
    bool openFile(const QString& path);

    static bool isOpenableLink(const QUrl& url);

    static std::shared_ptr<UrlOpener> shared();
    // Null restores the desktop opener.
    static void setShared(std::shared_ptr<UrlOpener> opener);

protected:
    // Called only with links and paths that passed the checks above.
    virtual bool openCheckedURL(const QUrl& url) = 0;
};

}  // namespace vx
