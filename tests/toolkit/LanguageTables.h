#pragma once
// String tables in a resource folder of the test's own; the language and the
// resource folder are put back when the test ends.
#include "platform/Localization.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace vx::test {

struct LanguageTables {
    QTemporaryDir dir;
    std::string oldResources;
    LanguageTables() {
        if (const char* r = std::getenv("QUENARA_RESOURCES")) oldResources = r;
        ::setenv("QUENARA_RESOURCES", qPrintable(dir.path()), 1);
    }
    void write(const QString& file, const QByteArray& text) {
        QFile f(dir.filePath(file));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    ~LanguageTables() {
        vx::Localization::setLanguage("en");
        if (oldResources.empty())
            ::unsetenv("QUENARA_RESOURCES");
        else
            ::setenv("QUENARA_RESOURCES", oldResources.c_str(), 1);
    }
};

}  // namespace vx::test
