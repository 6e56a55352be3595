#pragma once
// File names between Qt's strings and the file system's bytes. A Linux file
// name is bytes and need not be UTF-8; Qt decodes names into QString and
// cannot encode a name it could not decode back (each byte that is not UTF-8
// becomes U+FFFD). A path reaching the program through Qt (a file dialog's
// answer, a drop) is turned back into the bytes of the file it names here,
// and a path the program keeps stays bytes everywhere else.

#include <QString>

#include <optional>
#include <string>

class QMimeData;

namespace vx {

class QtFileNames {
public:
    // The bytes of the file `path` names. A component Qt could not decode is
    // found among its folder's names by decoding them the same way; where none
    // or more than one name decodes to it, the component is left as Qt gives
    // it (the file is then missing, and opening it says so).
    static std::string localPath(const QString& path);
    // The first local file a drop carries: from the raw URI list, whose
    // percent-encoded bytes are the file's own, else from Qt's URLs.
    static std::optional<std::string> localPathOfDrop(const QMimeData& data);
    // For showing a path (U+FFFD for bytes that are not UTF-8).
    static QString displayName(const std::string& path);
};

}  // namespace vx
