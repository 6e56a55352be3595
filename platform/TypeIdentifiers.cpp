/*
 * Translates between type identifiers, decoder format names and file extensions by scanning one
 * constant table from top to bottom. The order of rows counts: except for camera RAW, a format's
 * first row is the answer when no extension decides. Extensions passed in are lowercased before
 * they are compared, while identifiers and format names must match exactly. The readable
 * extensions come from the image decoder instead, cut down to the formats the table knows, and are
 * gathered once and then shared.
 */
#include "platform/TypeIdentifiers.h"

#include "platform/ImageDecoder.h"

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

// One row of the table. The strings are literals, so pointers to rows and views of their text stay
// valid for the whole run. `extensions` may be empty but not null, as the scans build a
// string_view from it.
struct Entry {
    const char* identifier;
    const char* format;      // decoder format name
    const char* extensions;  // space separated, first is preferred
};

// Camera RAW identifiers all contain "raw": the image model tells RAW files by that.
const Entry kTable[] = {
    {"public.jpeg", "jpeg", "jpg jpeg jpe jfif"},
    {"public.png", "png", "png"},
    {"public.tiff", "tiff", "tif tiff"},
    {"com.compuserve.gif", "gif", "gif"},
    {"com.microsoft.bmp", "bmp", "bmp"},
    {"public.jpeg-2000", "jpeg2000", "jp2 j2k"},
    {"org.webmproject.webp", "webp", "webp"},
    {"public.heic", "heif", "heic heif"},
    {"com.ilm.openexr-image", "openexr", "exr"},
    {"public.radiance", "hdr", "hdr"},
    {"com.truevision.tga-image", "targa", "tga"},
    {"public.pbm", "pnm", "pbm pgm ppm pnm"},
    {"com.adobe.photoshop-image", "psd", "psd"},
    {"com.adobe.raw-image", "raw", "dng"},
    {"com.canon.cr2-raw-image", "raw", "cr2"},
    {"com.canon.cr3-raw-image", "raw", "cr3"},
    {"com.canon.crw-raw-image", "raw", "crw"},
    {"com.nikon.raw-image", "raw", "nef"},
    {"com.nikon.nrw-raw-image", "raw", "nrw"},
    {"com.sony.arw-raw-image", "raw", "arw"},
    {"com.sony.sr2-raw-image", "raw", "sr2 srf"},
    {"com.fuji.raw-image", "raw", "raf"},
    {"com.olympus.raw-image", "raw", "orf"},
    {"com.panasonic.rw2-raw-image", "raw", "rw2"},
    {"com.panasonic.raw-image", "raw", "raw"},
    {"com.pentax.raw-image", "raw", "pef"},
    {"com.samsung.raw-image", "raw", "srw"},
    {"com.leica.raw-image", "raw", "rwl"},
    {"com.hasselblad.3fr-raw-image", "raw", "3fr"},
    {"com.hasselblad.fff-raw-image", "raw", "fff"},
    {"com.phaseone.raw-image", "raw", "iiq"},
    {"com.konicaminolta.raw-image", "raw", "mrw"},
    {"com.epson.raw-image", "raw", "erf"},
    {"com.kodak.raw-image", "raw", "dcr kdc"},
    {"com.mamiya.raw-image", "raw", "mef"},
    {"com.sigma.raw-image", "raw", "x3f"},
    {"public.camera-raw-image", "raw", ""},
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F have where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Compares whole words, so "jp" does not match "jpg jpeg". `ext` must be lowercase already. An
// empty one matches no row, because the words are parted by single spaces.
bool hasExtension(const Entry& e, std::string_view ext) {
    std::string_view list(e.extensions);
    while (!list.empty()) {
        std::size_t space = list.find(' ');
        if (list.substr(0, space) == ext) return true;
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return false;
}

// Answers a pointer into the table, which nobody has to free, or null for an identifier it does
// not list.
const Entry* byIdentifier(std::string_view identifier) {
    for (const Entry& e : kTable)
        if (identifier == e.identifier) return &e;
    return nullptr;
}

// The image library lists its renderers' texture and environment maps among
// the TIFF names; they are not photographs, and a file named "config.env" is
// not one either.
bool isTextureMapExtension(std::string_view extension) {
    for (const char* name : {"tx", "env", "sm", "vsm"})
        if (extension == name) return true;
    return false;
}

}  // namespace

// The extension chooses among the rows of one format: "raw" with "NEF" gives com.nikon.raw-image,
// and "jpeg" with "dat" falls back to public.jpeg. The format has the last word, so an extension
// that belongs to another format is ignored.
std::optional<std::string> TypeIdentifiers::forFormat(std::string_view format, std::string_view extension) {
    const std::string ext = lower(extension);
    const Entry* first = nullptr;
    for (const Entry& e : kTable) {
        if (format != e.format) continue;
        if (hasExtension(e, ext)) return std::string(e.identifier);
        if (!first) first = &e;
    }
    // Without this line the fallback would be the first "raw" row, com.adobe.raw-image, which
    // would give a file of unknown make the type of a DNG.
    if (format == "raw") return std::string("public.camera-raw-image");
    if (first) return std::string(first->identifier);
    return std::nullopt;
}

std::optional<std::string> TypeIdentifiers::forExtension(std::string_view extension) {
    const std::string ext = lower(extension);
    if (ext.empty()) return std::nullopt;
    // No extension stands in two rows, so the order of the table does not affect this answer. A
    // new row that repeats one would be hidden by the earlier row.
    for (const Entry& e : kTable)
        if (hasExtension(e, ext)) return std::string(e.identifier);
    return std::nullopt;
}

// Many identifiers share a format: those for cr2 and nef files both give "raw", so going back
// through forFormat needs the extension to reach the same identifier.
std::optional<std::string> TypeIdentifiers::formatFor(std::string_view typeIdentifier) {
    if (const Entry* e = byIdentifier(typeIdentifier)) return std::string(e->format);
    return std::nullopt;
}

std::optional<std::string> TypeIdentifiers::preferredExtension(std::string_view typeIdentifier) {
    const Entry* e = byIdentifier(typeIdentifier);
    // public.camera-raw-image is a known identifier without extensions, so it gives nothing, as an
    // unknown one does.
    if (!e || !*e->extensions) return std::nullopt;
    std::string_view list(e->extensions);
    return std::string(list.substr(0, list.find(' ')));
}

bool TypeIdentifiers::isCameraRaw(std::string_view typeIdentifier) {
    // A search in the text and not in the table, so an identifier the table lacks also counts when
    // it contains "raw". A new row for another kind of picture must keep those letters out of its
    // identifier.
    return typeIdentifier.find("raw") != std::string_view::npos;
}

std::vector<std::string> TypeIdentifiers::cameraRawExtensions() {
    std::vector<std::string> out;
    for (const Entry& e : kTable) {
        if (std::string_view(e.format) != "raw") continue;
        // Splits the list at its spaces: "dcr kdc" adds two entries. The general row's empty list
        // adds none.
        std::string_view list(e.extensions);
        while (!list.empty()) {
            std::size_t space = list.find(' ');
            out.emplace_back(list.substr(0, space));
            if (space == std::string_view::npos) break;
            list.remove_prefix(space + 1);
        }
    }
    return out;
}

const std::vector<std::string>& TypeIdentifiers::readableExtensions() {
    // Built by the first call, and by one thread only should several arrive together. The
    // reference handed out stays valid until the program ends.
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> out;
        for (const auto& [format, listed] : ImageDecoder::formatExtensions()) {
            const bool known = std::any_of(std::begin(kTable), std::end(kTable),
                                           [&](const Entry& e) { return format == e.format; });
            // A format without a row has no type identifier here, so its extensions are not
            // offered as readable.
            if (!known) continue;
            // An extension that the decoder lists under several formats is kept once, at its first
            // place.
            for (const std::string& extension : listed)
                if (!isTextureMapExtension(extension) && std::find(out.begin(), out.end(), extension) == out.end())
                    out.push_back(extension);
        }
        return out;
    }();
    return extensions;
}

bool TypeIdentifiers::isReadableExtension(std::string_view extension) {
    if (extension.empty()) return false;
    const auto& readable = readableExtensions();
    // Only the argument is lowercased; the decoder's extensions are compared as it lists them.
    return std::find(readable.begin(), readable.end(), lower(extension)) != readable.end();
}

}  // namespace vx
