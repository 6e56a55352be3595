#pragma once
// Camera tags of every EXIF type as current cameras and phones write them
// (ASCII, short and rational arrays, signed rationals, undefined version and
// comment blocks, EXIF's "infinity" 0xFFFFFFFF/1 and a rational over zero),
// written into a photograph with exiv2, and held against what exiftool reads:
// a written result carries each one as the source has it.

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

struct CameraTag {
    const char* key;  // exiv2's name
    Exiv2::TypeId type;
    const char* value;    // as exiv2 reads it for the type
    const char* shownAs;  // exiftool's name
};

inline const std::vector<CameraTag>& cameraTags() {
    static const std::vector<CameraTag> tags = {
        {"Exif.Image.Make", Exiv2::asciiString, "Canon", "Make"},
        {"Exif.Image.Model", Exiv2::asciiString, "EOS R5", "Model"},
        {"Exif.Image.Artist", Exiv2::asciiString, "A. Photographer", "Artist"},
        {"Exif.Image.Copyright", Exiv2::asciiString, "(c) 2026 A. Photographer", "Copyright"},
        {"Exif.Image.ImageDescription", Exiv2::asciiString, "Harbour at dawn", "ImageDescription"},
        {"Exif.Photo.DateTimeOriginal", Exiv2::asciiString, "2026:05:06 07:08:09", "DateTimeOriginal"},
        {"Exif.Photo.OffsetTimeOriginal", Exiv2::asciiString, "+02:00", "OffsetTimeOriginal"},
        {"Exif.Photo.SubSecTimeOriginal", Exiv2::asciiString, "123", "SubSecTimeOriginal"},
        {"Exif.Photo.LensMake", Exiv2::asciiString, "Canon", "LensMake"},
        {"Exif.Photo.LensModel", Exiv2::asciiString, "RF24-70mm F2.8 L IS USM", "LensModel"},
        {"Exif.Photo.BodySerialNumber", Exiv2::asciiString, "012345678901", "SerialNumber"},
        {"Exif.Photo.LensSpecification", Exiv2::unsignedRational, "24/1 70/1 28/10 4/1", "LensInfo"},
        {"Exif.Photo.ExposureTime", Exiv2::unsignedRational, "1/60", "ExposureTime"},
        {"Exif.Photo.FNumber", Exiv2::unsignedRational, "28/10", "FNumber"},
        {"Exif.Photo.FocalLength", Exiv2::unsignedRational, "35/1", "FocalLength"},
        {"Exif.Photo.ISOSpeedRatings", Exiv2::unsignedShort, "3200", "ISO"},
        {"Exif.Photo.ExposureBiasValue", Exiv2::signedRational, "-2/3", "ExposureCompensation"},
        {"Exif.Photo.ShutterSpeedValue", Exiv2::signedRational, "5906891/1000000", "ShutterSpeedValue"},
        {"Exif.Photo.BrightnessValue", Exiv2::signedRational, "-1234/1000", "BrightnessValue"},
        {"Exif.Photo.SubjectDistance", Exiv2::unsignedRational, "4294967295/1", "SubjectDistance"},
        {"Exif.Photo.ExposureIndex", Exiv2::unsignedRational, "1/0", "ExposureIndex"},
        {"Exif.Photo.SubjectArea", Exiv2::unsignedShort, "100 80 40 30", "SubjectArea"},
        {"Exif.Photo.UserComment", Exiv2::comment, "charset=Ascii Morning light over the harbour", "UserComment"},
        {"Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 50", "ExifVersion"},
        {"Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48", "FlashpixVersion"},
        {"Exif.Photo.SceneType", Exiv2::undefined, "1", "SceneType"},
        {"Exif.Photo.FileSource", Exiv2::undefined, "3", "FileSource"},
        {"Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0", "ComponentsConfiguration"},
        {"Exif.Photo.Flash", Exiv2::unsignedShort, "16", "Flash"},
        {"Exif.Photo.MeteringMode", Exiv2::unsignedShort, "5", "MeteringMode"},
        {"Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 3 0 0", "GPSVersionID"},
        {"Exif.GPSInfo.GPSLatitudeRef", Exiv2::asciiString, "N", "GPSLatitudeRef"},
        {"Exif.GPSInfo.GPSLatitude", Exiv2::unsignedRational, "48/1 51/1 2418/100", "GPSLatitude"},
        {"Exif.GPSInfo.GPSLongitudeRef", Exiv2::asciiString, "E", "GPSLongitudeRef"},
        {"Exif.GPSInfo.GPSLongitude", Exiv2::unsignedRational, "2/1 21/1 705/100", "GPSLongitude"},
        {"Exif.GPSInfo.GPSAltitudeRef", Exiv2::unsignedByte, "0", "GPSAltitudeRef"},
        {"Exif.GPSInfo.GPSAltitude", Exiv2::unsignedRational, "3512/100", "GPSAltitude"},
        {"Exif.GPSInfo.GPSTimeStamp", Exiv2::unsignedRational, "7/1 8/1 9/1", "GPSTimeStamp"},
        {"Exif.GPSInfo.GPSDateStamp", Exiv2::asciiString, "2026:05:06", "GPSDateStamp"},
        {"Exif.Iop.InteroperabilityIndex", Exiv2::asciiString, "R98", "InteropIndex"},
        {"Exif.Iop.InteroperabilityVersion", Exiv2::undefined, "48 49 48 48", "InteropVersion"},
    };
    return tags;
}

// Adds the table's tags to an image file (JPEG, PNG, TIFF) over what it holds.
inline bool writeCameraTags(const std::string& path) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        for (const CameraTag& tag : cameraTags()) {
            auto value = Exiv2::Value::create(tag.type);
            if (value->read(tag.value) != 0) return false;
            exif[tag.key].setValue(value.get());
        }
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// What exiftool reads in a file's EXIF, values unformatted (-n): name to
// value, for the table's tags and those the program writes itself. (Asked for
// all at once, exiftool leaves the GPS coordinates out.)
inline std::map<std::string, std::string> exiftoolExif(const std::string& path) {
    std::map<std::string, std::string> tags;
    std::string command = "exiftool -n -S";
    for (const CameraTag& tag : cameraTags()) command += std::string(" -EXIF:") + tag.shownAs;
    for (const char* own :
         {"Orientation", "Software", "ExifImageWidth", "ExifImageHeight", "ColorSpace", "ThumbnailOffset"})
        command += std::string(" -EXIF:") + own;
    command += " '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return tags;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto colon = text.find(": ");
        if (colon != std::string::npos) tags.emplace(text.substr(0, colon), text.substr(colon + 2));
    }
    ::pclose(pipe);
    return tags;
}

// Tags of the table that TIFF forbids (they describe a JPEG's encoding and its
// colour space for camera files): a TIFF result holds none.
inline bool tiffForbids(const std::string& shownAs) {
    return shownAs == "ComponentsConfiguration" || shownAs == "InteropIndex";
}

// The table's tags as exiftool reads them in the result, where they differ
// from the source's: "LensInfo: 24 70 2.8 4 -> 24 0 0 0".
inline std::vector<std::string> differingCameraTags(const std::string& source, const std::string& result) {
    const auto before = exiftoolExif(source), after = exiftoolExif(result);
    const bool tiff = result.ends_with(".tif") || result.ends_with(".tiff");
    std::vector<std::string> differing;
    for (const CameraTag& tag : cameraTags()) {
        const auto a = before.find(tag.shownAs), b = after.find(tag.shownAs);
        const std::string was = a == before.end() ? "(none)" : a->second;
        const std::string is = b == after.end() ? "(none)" : b->second;
        const std::string expected = tiff && tiffForbids(tag.shownAs) ? "(none)" : was;
        if (a == before.end() || expected != is)
            differing.push_back(std::string(tag.shownAs) + ": " + was + " -> " + is);
    }
    return differing;
}

}  // namespace fixtures
