#pragma once
// One overlay texture image (paper, metal or film surface) and the blend mode
// it is laid over the photo with. Catalogue textures come from
// VXTexturesManager; any other image file becomes a texture through
// textureWithPath (its id keeps the extension). The empty texture has no id
// and no path.
//
// Textures are handed around as std::shared_ptr<VXTexture>; the catalogue
// hands out its own objects. A custom-cell parameter stores a texture as its
// archive dictionary (toValue/fromValue), so the parameter's values and its
// undo records hold values, never a shared object that a later edit changes.
//
// Thumbnails are square, decoded at the pixel size needed: a shipped
// catalogue file in process, any other file (a custom texture is outside
// input) through the image loader, the decoder process with its limits. They
// are cached as JPEG files in texturesPreviewsFolderPath() under a name made
// from the MD5 digest of the file's bytes, the side and the border flag: a
// cache name never carries the texture's path or name. Main thread only,
// except the asynchronous thumbnail, which works on a copy of the texture.

#include "platform/Error.h"
#include "platform/Value.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VXImage;

namespace vx::ui {

class VXTexture {
public:
    static constexpr const char* kTextureIdKey = "textureId";
    static constexpr const char* kTexturePathKey = "texturePath";
    static constexpr const char* kBlendModeKey = "blendMode";

    // The empty texture.
    VXTexture() = default;
    // Stores id and path, then takes the blend mode from the defaults list.
    VXTexture(std::optional<std::string> textureID, std::optional<std::string> texturePath);

    static std::shared_ptr<VXTexture> textureWithID(std::optional<std::string> textureID,
                                                    std::optional<std::string> texturePath);
    // id = the path's last component, extension kept.
    static std::shared_ptr<VXTexture> textureWithPath(const std::string& path);
    static std::shared_ptr<VXTexture> emptyTexture();
    std::shared_ptr<VXTexture> copy() const;

    const std::optional<std::string>& textureID() const { return textureID_; }
    const std::optional<std::string>& texturePath() const { return texturePath_; }
    std::int32_t blendMode() const { return blendMode_; }
    void setBlendMode(std::int32_t mode) { blendMode_ = mode; }
    // Loaded from texturePath on first read, then kept; null when it cannot be read.
    std::shared_ptr<VXImage> image();

    static QColor borderColor();
    static void setBorderColor(const QColor& color);
    static double borderWidth();
    static void setBorderWidth(double width);

    // Equal ids, paths (two missing values are equal) and blend modes.
    bool isEqual(const VXTexture& other) const;
    bool operator==(const VXTexture& other) const { return isEqual(other); }
    // The stable string hash of the id, 0 without one.
    std::uint64_t hash() const;

    // The archive dictionary: "textureId", "texturePath" (absent when missing), "blendMode".
    vx::Value toValue() const;
    // The three values as stored (the defaults list is not consulted); an
    // empty texture for anything that is not such a dictionary.
    static std::shared_ptr<VXTexture> fromValue(const vx::Value& value);

    // When the file is gone, the texture is found again by its id in the
    // catalogue, or becomes the empty texture. YES for the empty texture.
    bool isEmpty();

    // A side × side square (points) of the texture; blank for the empty texture
    // and for a file the loader refuses (neither is cached).
    QImage squareThumbnailWithSide(double side, bool bordered);
    // The same on the thumbnail queue; the handler runs on the main queue.
    void squareThumbnailWithSide(double side, bool bordered, std::function<void(const QImage&)> handler);
    // Waits for the thumbnails already queued (before the program's end).
    static void waitForBackgroundWork();
    // The thumbnail or the loader's reason for refusing the file; the empty
    // texture gives an error too.
    vx::Result<QImage> makeSquareThumbnail(double side, bool bordered);

    // Checks that an outside file decodes as an image within the loader's
    // limits; the reason in the user's words when it does not.
    static vx::Status validateTextureFile(const std::string& path);

    // The cache folders, created on each call (errors ignored).
    static std::string texturesFolderPath();
    static std::string texturesPreviewsFolderPath();
    // "%@_%.f.jpeg" or "%@_%.f_bordered.jpeg" of (digest, side).
    static std::string cacheFileName(const std::string& digest, double side, bool bordered);
    // Lower-case hex MD5 of the file's bytes, remembered per path, size and modification time.
    static vx::Result<std::string> fileDigest(const std::string& path);
    // The screen scale thumbnails are made for (1 when there is no screen); tests set it.
    static double backingScaleFactor();
    static void setBackingScaleFactor(double scale);

private:
    std::optional<std::string> textureID_;
    std::optional<std::string> texturePath_;
    std::int32_t blendMode_ = 0;
    std::shared_ptr<VXImage> image_;
};

}  // namespace vx::ui
