#pragma once
// The save panel's accessory of Export: the format pop-up and, per format
// family, its options (JPEG and JPEG 2000: quality; TIFF: compression and
// depth), and the colour space. It keeps the source's metadata and hands the
// writer the destination properties: the metadata with the quality, the TIFF
// compression and the bit depth written into it.
//
// The last format chosen or shown is kept under "PreviousExportImageTypeKey";
// JPEG when there is none or the stored one can no longer be written.

#include "engine/VXExportColorSpace.h"
#include "platform/Value.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QSlider;
class QStackedWidget;
class QLabel;
class VXSavePanel;

class VXExportOptionsView final : public QWidget {
public:
    static constexpr const char* kInterfaceName = "VXExportOptionsView";
    static constexpr const char* kPreviousExportImageTypeKey = "PreviousExportImageTypeKey";
    static constexpr const char* kJPEGType = "public.jpeg";
    static constexpr const char* kJPEG2000Type = "public.jpeg-2000";
    static constexpr const char* kTIFFType = "public.tiff";
    static constexpr double kDefaultQuality = 0.85;
    // Tab indexes of tabView.
    enum Tab { kNoOptionsTab = 0, kQualityTab = 1, kTIFFTab = 2 };

    // Loads the interface file, takes its first accessory and sets it up;
    // null when the file holds none.
    static std::unique_ptr<VXExportOptionsView> exportOptionsViewWithMetadata(
        std::shared_ptr<const vx::Dictionary> metadata, VXExportColorSpace colorSpace,
        const std::optional<std::string>& saveType, std::int32_t depth);
    // Registers the interface file's builder (done on first use).
    static void registerInterface();

    explicit VXExportOptionsView(QWidget* parent = nullptr);
    ~VXExportOptionsView() override;

    void initializeWithMetadata(std::shared_ptr<const vx::Dictionary> metadata, VXExportColorSpace colorSpace,
                                const std::optional<std::string>& type, std::int32_t depth);
    // Makes this the panel's accessory, lets the user hide the extension and
    // allows only the chosen type.
    void addViewToSavePanel(const std::shared_ptr<VXSavePanel>& panel);

    // Every type the encoder writes, minus the excluded ones, in the
    // encoder's order; asked anew at every call.
    std::vector<std::string> saveTypes() const;
    // Their display names, index for index.
    std::vector<std::string> readableSaveTypes() const;
    // The types never offered.
    static const std::vector<std::string>& excludedTypes();
    // Every type identifier our encoder can write, in its order.
    static std::vector<std::string> destinationTypeIdentifiers();
    // A type's display name; the identifier itself when it has none.
    static std::string displayNameForType(const std::string& type);

    void typeDidChange();
    void qualityDidChange();
    void compressionDidChange();

    const std::string& type() const { return type_; }
    // The destination properties, with the bit depth refreshed.
    const vx::Dictionary& imageProperties();
    // 16 for TIFF with 16 bits chosen and for JPEG 2000; else 8.
    std::int32_t depth() const;
    std::int32_t colorSpaceIndex() const;
    // The colour-space type an index exports: 1 to 3 for 0 to 2, else 0.
    static VXExportColorSpace colorSpaceTypeForIndex(std::int32_t index);
    VXExportColorSpace colorSpace() const { return colorSpace_; }
    const std::shared_ptr<const vx::Dictionary>& metadata() const { return metadata_; }

    // Outlets.
    QComboBox* popUpButton() const { return popUpButton_; }
    QStackedWidget* tabView() const { return tabView_; }
    QSlider* qualitySlider() const { return qualitySlider_; }
    QComboBox* compressionPopUpButton() const { return compressionPopUpButton_; }
    QComboBox* depthPopUpButton() const { return depthPopUpButton_; }
    QComboBox* colorSpacePopUpButton() const { return colorSpacePopUpButton_; }
    QWidget* colorSpaceView() const { return colorSpaceView_; }
    // The slider's value as a fraction (its range is 0 to 100).
    double qualityValue() const;

private:
    vx::Dictionary& properties();
    void storePreviousType();

    std::shared_ptr<const vx::Dictionary> metadata_;
    std::optional<vx::Dictionary> imageProperties_;
    std::string type_;
    VXExportColorSpace colorSpace_ = VXExportColorSpace::Working;
    std::weak_ptr<VXSavePanel> panel_;

    QComboBox* popUpButton_ = nullptr;
    QStackedWidget* tabView_ = nullptr;
    QSlider* qualitySlider_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QComboBox* compressionPopUpButton_ = nullptr;
    QComboBox* depthPopUpButton_ = nullptr;
    QComboBox* colorSpacePopUpButton_ = nullptr;
    QWidget* colorSpaceView_ = nullptr;
};
