#pragma once
// The catalogue of the textures shipped in the resources and of their default
// blend modes. The folder "QuenaraTextures" (the first resource folder that
// has one) holds group folders ("Paper", "Metal", "Film") of image files; the
// resource "DefaultTextureParameters.plist" maps texture ids to entries whose
// "DefaultBlendMode" names a blend mode.
//
// The catalogues are scanned once, on first read, under a once-flag, so a
// thumbnail task on another thread finds them complete; the folder is never
// scanned again. Tests install a manager of their own over a folder of theirs.

#include "platform/Value.h"
#include "ui/panels/textures/VXTexture.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::ui {

inline constexpr const char* kTextureDefaultParamKeyBlendMode = "DefaultBlendMode";

class VXTexturesManager {
public:
    using Catalogue = std::map<std::string, std::vector<std::shared_ptr<VXTexture>>>;

    static constexpr const char* kTexturesFolderName = "QuenaraTextures";
    static constexpr const char* kDefaultPlistFileName = "DefaultTextureParameters";

    // Over the resources: the first resource folder holding the textures folder.
    VXTexturesManager();
    // Over a given textures folder and defaults list (missing: none).
    VXTexturesManager(std::optional<std::string> texturesRoot, std::optional<std::string> plistPath);

    static VXTexturesManager& defaultManager();
    // Installs a manager as the shared one (tests); null goes back to the resources' one.
    static void setDefaultManager(std::shared_ptr<VXTexturesManager> manager);

    // Every path below the folder (relative, folders and files alike) to the
    // textures found at any depth below it, in the scan's order.
    const Catalogue& textures();
    // The same scan again, with its own texture objects.
    const Catalogue& allTextures();
    // Texture id to texture over allTextures; a repeated id is logged as
    // "Warning: Duplicate textures" and the later texture wins.
    const std::map<std::string, std::shared_ptr<VXTexture>>& textureIDtoTextureMap();
    const std::shared_ptr<VXTexture>& defaultTexture();

    const std::string& plistFileName() const { return plistFileName_; }
    // A different name drops the loaded defaults, so the next read loads the new resource.
    void setPlistFileName(const std::string& name);
    // The defaults list, loaded on first read; missing when there is no such resource.
    const std::optional<vx::Dictionary>& defaultTexturesParams();
    void setDefaultTexturesParams(std::optional<vx::Dictionary> params);

    std::optional<std::string> pathForTextureWithID(const std::string& textureID);
    // A copy of the texture's entry with "DefaultBlendMode" turned into its
    // number; the key is dropped for names outside the table. Missing when
    // the id has no entry.
    std::optional<vx::Dictionary> defaultParamsForTexture(const VXTexture& texture);
    // The entry's blend mode, 0 without an entry or a known name.
    std::int32_t defaultBlendModeForTexture(const VXTexture& texture);

    // The file extensions taken as images, compared exactly: those photos
    // are opened by, in lower and in upper case.
    static const std::vector<std::string>& imageFileTypes();
    // The blend-mode number of a defaults name, or nothing.
    static std::optional<std::int32_t> blendModeForName(const std::string& name);

    const std::optional<std::string>& texturesRoot() const { return root_; }

private:
    Catalogue scan();
    void buildCatalogues();

    std::optional<std::string> root_;
    std::optional<std::string> plistPathOverride_;
    bool resourcesPlist_ = true;
    std::once_flag scanned_;
    Catalogue textures_, allTextures_;
    std::map<std::string, std::shared_ptr<VXTexture>> idMap_;
    std::shared_ptr<VXTexture> defaultTexture_;
    std::string plistFileName_ = kDefaultPlistFileName;
    std::mutex paramsMutex_;
    bool paramsLoaded_ = false;
    std::optional<vx::Dictionary> params_;
};

}  // namespace vx::ui
