/*
 * Builds a catalogue of the image files under one root folder and gives each texture a default
 * blend mode from a property list. The catalogue getters go through buildCatalogues, which scans
 * once; the scan looks up the defaults, so a list set by hand must be in place before the first
 * such call. Changing the defaults afterwards leaves the textures already built as they are. A
 * once-flag covers the catalogues, paramsMutex_ the loading of the defaults, and a separate mutex
 * the shared manager.
 */
#include "ui/panels/textures/VXTexturesManager.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/ResourceResolver.h"
#include "platform/TypeIdentifiers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace vx::ui {

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<VXTexturesManager>& sharedSlot() {
    static std::shared_ptr<VXTexturesManager> manager;
    return manager;
}

std::optional<std::string> resourcesTexturesRoot() {
    for (const auto& folder : ResourceResolver::searchFolders()) {
        const fs::path candidate = fs::path(folder) / VXTexturesManager::kTexturesFolderName;
        if (FileSystem::isDirectory(candidate.string())) return candidate.string();
    }
    return std::nullopt;
}

// Pre-order walk below root, children in name order: relative paths of
// folders and files alike, as a recursive enumeration yields them.
void enumerate(const fs::path& root, const fs::path& relative, std::vector<fs::path>& out) {
    std::error_code ec;
    std::vector<fs::path> children;
    // The error code keeps a folder that cannot be read from throwing; it just adds no children.
    // The same happens when the path is a plain file.
    for (fs::directory_iterator it(root / relative, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path().filename());
    // Directory iteration has no fixed order. Sorting makes the lists, and the winner among
    // repeated ids, the same on each run.
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        const fs::path rel = relative.empty() ? child : relative / child;
        out.push_back(rel);
        std::error_code dirEc;
        // is_directory follows links, so the second test is needed: a linked folder is listed but
        // not entered, and a link to a parent cannot recurse forever.
        if (fs::is_directory(root / rel, dirEc) && !fs::is_symlink(root / rel, dirEc)) enumerate(root, rel, out);
    }
}

std::vector<fs::path> enumerate(const fs::path& root) {
    std::vector<fs::path> out;
    enumerate(root, {}, out);
    return out;
}

}  // namespace

VXTexturesManager::VXTexturesManager() : root_(resourcesTexturesRoot()) {}

// With resourcesPlist_ false, a missing plistPath means no defaults at all; the resource of the
// same purpose is not tried.
VXTexturesManager::VXTexturesManager(std::optional<std::string> texturesRoot, std::optional<std::string> plistPath)
    : root_(std::move(texturesRoot)), plistPathOverride_(std::move(plistPath)), resourcesPlist_(false) {}

// The slot shares ownership of the manager. Unless the caller holds its own pointer, the reference
// lasts only until setDefaultManager replaces it.
VXTexturesManager& VXTexturesManager::defaultManager() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<VXTexturesManager>();
    return *slot;
}

void VXTexturesManager::setDefaultManager(std::shared_ptr<VXTexturesManager> manager) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(manager);
}

const std::vector<std::string>& VXTexturesManager::imageFileTypes() {
    // A texture is read by the image loader that reads photos: its
    // extensions, in the two spellings files carry.
    static const std::vector<std::string> types = [] {
        std::vector<std::string> out;
        for (const std::string& extension : vx::TypeIdentifiers::readableExtensions()) {
            std::string upper = extension;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
            // The comparison in scan is exact, so jpg would give "jpg" and "JPG", while a file
            // ending in "Jpg" is passed over.
            out.push_back(extension);
            if (upper != extension) out.push_back(std::move(upper));
        }
        return out;
    }();
    return types;
}

std::optional<std::int32_t> VXTexturesManager::blendModeForName(const std::string& name) {
    static const std::map<std::string, std::int32_t> table = {
        {"Normal", 0}, {"Soft Light", 1}, {"Overlay", 3}, {"Multiply", 4}, {"Screen", 5}};
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Each path below the root becomes a key, and a second walk collects the images below that path.
// Paper/old/a.jpg is thus found under "Paper" and again under "Paper/old", as two objects, and its
// own path is a key with an empty list.
VXTexturesManager::Catalogue VXTexturesManager::scan() {
    Catalogue catalogue;
    if (!root_) return catalogue;
    const fs::path root(*root_);
    const auto& types = imageFileTypes();
    for (const auto& e : enumerate(root)) {
        std::vector<std::shared_ptr<VXTexture>> found;
        for (const auto& f : enumerate(root / e)) {
            std::string ext = f.extension().string();
            // extension() keeps the leading dot, which the type list does not have.
            if (!ext.empty()) ext.erase(0, 1);
            if (std::find(types.begin(), types.end(), ext) == types.end()) continue;
            const fs::path full = root / e / f;
            auto texture = VXTexture::textureWithID(full.stem().string(), full.string());
            // Asks this manager's own list, so a manager over another folder applies its own
            // defaults.
            texture->setBlendMode(defaultBlendModeForTexture(*texture));
            found.push_back(std::move(texture));
        }
        catalogue[e.string()] = std::move(found);
    }
    return catalogue;
}

void VXTexturesManager::buildCatalogues() {
    // Other threads wait here until the catalogues are complete. Nothing inside may call the
    // catalogue getters, because entering the same once-flag again would deadlock.
    std::call_once(scanned_, [this] {
        textures_ = scan();
        allTextures_ = scan();
        for (const auto& [key, list] : allTextures_) {
            for (const auto& texture : list) {
                const std::string id = texture->textureID().value_or(std::string());
                // A file in a nested folder is met once for each folder above it, so it also
                // counts as a repeat. Keys run in sorted order, so the object under "Paper/old"
                // replaces the one under "Paper".
                if (idMap_.count(id)) VX_LOG_WARNING("Warning: Duplicate textures");
                idMap_[id] = texture;
            }
        }
        defaultTexture_ = VXTexture::emptyTexture();
    });
}

const VXTexturesManager::Catalogue& VXTexturesManager::textures() {
    buildCatalogues();
    return textures_;
}

const VXTexturesManager::Catalogue& VXTexturesManager::allTextures() {
    buildCatalogues();
    return allTextures_;
}

const std::map<std::string, std::shared_ptr<VXTexture>>& VXTexturesManager::textureIDtoTextureMap() {
    buildCatalogues();
    return idMap_;
}

const std::shared_ptr<VXTexture>& VXTexturesManager::defaultTexture() {
    buildCatalogues();
    return defaultTexture_;
}

void VXTexturesManager::setPlistFileName(const std::string& name) {
    std::lock_guard lock(paramsMutex_);
    // The same name returns early, which keeps a list that was loaded or set by hand.
    if (name == plistFileName_) return;
    plistFileName_ = name;
    paramsLoaded_ = false;
    params_.reset();
}

const std::optional<vx::Dictionary>& VXTexturesManager::defaultTexturesParams() {
    std::lock_guard lock(paramsMutex_);
    if (paramsLoaded_) return params_;
    // Set before reading, so a missing or unreadable file is not tried again on each call; params_
    // then stays empty until a new name or a new list is set.
    paramsLoaded_ = true;
    std::optional<std::string> path =
        resourcesPlist_ ? ResourceResolver::pathForResource(plistFileName_, "plist") : plistPathOverride_;
    if (!path) return params_;
    auto bytes = FileSystem::readFile(*path);
    if (!bytes) return params_;
    auto value = PropertyList::read(*bytes);
    if (value && value->dictionary()) params_ = *value->dictionary();
    return params_;
}

void VXTexturesManager::setDefaultTexturesParams(std::optional<vx::Dictionary> params) {
    std::lock_guard lock(paramsMutex_);
    params_ = std::move(params);
    // Counts an empty value as loaded too, so no file is read in its place.
    paramsLoaded_ = true;
}

std::optional<std::string> VXTexturesManager::pathForTextureWithID(const std::string& textureID) {
    const auto& map = textureIDtoTextureMap();
    auto it = map.find(textureID);
    if (it == map.end()) return std::nullopt;
    return it->second->texturePath();
}

std::int32_t VXTexturesManager::defaultBlendModeForTexture(const VXTexture& texture) {
    auto params = defaultParamsForTexture(texture);
    const vx::Value* mode = params ? params->find(kTextureDefaultParamKeyBlendMode) : nullptr;
    // A key that was dropped or never there gives 0, the same number as "Normal".
    return mode ? std::int32_t(mode->toInt64()) : 0;
}

std::optional<vx::Dictionary> VXTexturesManager::defaultParamsForTexture(const VXTexture& texture) {
    if (!texture.textureID()) return std::nullopt;
    const auto& params = defaultTexturesParams();
    if (!params) return std::nullopt;
    const vx::Value* entry = params->find(*texture.textureID());
    if (!entry || !entry->dictionary()) return std::nullopt;
    // Works on a copy, so the loaded list keeps its names and can be converted again.
    vx::Dictionary out;
    for (const auto& [key, value] : *entry->dictionary()) {
        if (key != kTextureDefaultParamKeyBlendMode) {
            out.set(key, value);
            continue;
        }
        const std::string* name = value.string();
        // "Multiply" becomes 4 here; a value that is not a string is dropped like an unknown name.
        if (auto mode = name ? blendModeForName(*name) : std::nullopt) out.set(key, vx::Value(*mode));
    }
    return out;
}

}  // namespace vx::ui
