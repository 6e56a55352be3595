/*
 * Registers one font file with Qt and remembers its family name, which later calls reuse instead
 * of loading again. The name starts empty and is filled by the first install() that finds a usable
 * file. Until then family() returns an empty string and a further install() tries the files again.
 */
#include "ui/toolkit/ToolkitFonts.h"

#include "platform/Log.h"
#include "platform/ResourceResolver.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace vx::ui {

namespace {
QString& installedFamily() {
    static QString family;
    return family;
}

int addFirst(std::initializer_list<QString> paths) {
    for (const QString& path : paths)
        if (!path.isEmpty() && QFile::exists(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            // A file that Qt refuses gives -1, and the next path gets its turn.
            if (id >= 0) return id;
        }
    return -1;
}
}  // namespace

QString ToolkitFonts::install(bool setAsDefault, int pixelSize) {
    if (installedFamily().isEmpty()) {
        const auto bundled = ResourceResolver::pathForResource("fonts/Roboto-Regular", "ttf");
        // An empty string stands for no bundled file; addFirst() skips it.
        int id = addFirst({bundled ? QString::fromStdString(*bundled) : QString(),
                           "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                           "/usr/share/fonts/truetype/roboto/hinted/Roboto-Regular.ttf"});
        if (id < 0) {
            VX_LOG_WARNING("Fonts: Roboto-Regular is missing; using DejaVu Sans");
            id = addFirst({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
        }
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) installedFamily() = families.front();
        }
    }
    // Outside the block above, so a later call can change the pixel size without registering the
    // font again.
    if (setAsDefault && !installedFamily().isEmpty()) {
        QFont font(installedFamily());
        font.setPixelSize(pixelSize);
        font.setHintingPreference(QFont::PreferNoHinting);
        QGuiApplication::setFont(font);
    }
    return installedFamily();
}

QString ToolkitFonts::family() { return installedFamily(); }

}  // namespace vx::ui
