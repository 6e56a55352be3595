/*
 * Builds the export accessory's controls and turns their state into the type identifier and
 * properties an image writer needs. Set-up picks a writable type, fills the menus and then runs
 * the same change handlers that the user's actions run. The handlers write quality and compression
 * into one lazily made copy of the metadata, while the bit depth is added when the properties are
 * asked for. Menu positions carry meaning here, so the order of items and tabs must stay in step
 * with the code that reads the indexes.
 */
#include "app/export/VXExportOptionsView.h"

#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/TypeIdentifiers.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/windows/VXSavePanel.h"

#include <OpenImageIO/imageio.h>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

struct Format {
    const char* type;
    const char* name;
};

// The encoder's types in the order it lists them, with their display names.
// The excluded ones are listed so that leaving them out is a decision here.
const Format kFormats[] = {
    {"public.jpeg", "JPEG image"},
    {"public.jpeg-2000", "JPEG 2000 image"},
    {"public.png", "PNG image"},
    {"public.tiff", "TIFF image"},
    {"org.webmproject.webp", "WebP image"},
    {"public.heic", "HEIF image"},
    {"com.ilm.openexr-image", "OpenEXR image"},
    {"public.radiance", "Radiance HDR image"},
    {"com.compuserve.gif", "GIF image"},
    {"com.microsoft.bmp", "Windows bitmap image"},
    {"com.truevision.tga-image", "TGA image"},
    {"public.pbm", "Portable bitmap image"},
};

// The tag travels as the menu item's data and is written unchanged into the TIFF properties, so
// these rows can be reordered without changing what a name writes, apart from the default picked
// by index.
struct Compression {
    const char* name;
    int tag;
};

// TIFF compression codes; item 1 is chosen at set-up.
const Compression kCompressions[] = {
    {"None", 1}, {"LZW", 5}, {"ZIP", 8}, {"PackBits", 32773},
};

// Every row's label has the same width, so the controls of all tabs line up.
constexpr int kLabelWidth = 96;

void addRow(QFormLayout* form, const char* title, QWidget* control) {
    auto* label = new QLabel(vx::localized(title), control->parentWidget());
    label->setFixedWidth(kLabelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(label, control);
}

}  // namespace

// --- Making ---

void VXExportOptionsView::registerInterface() {
    vx::ui::InterfaceRegistry::shared().registerInterface(kInterfaceName, [](QObject*) {
        return std::vector<QObject*>{new VXExportOptionsView()};
    });
}

std::unique_ptr<VXExportOptionsView> VXExportOptionsView::exportOptionsViewWithMetadata(
    std::shared_ptr<const vx::Dictionary> metadata, VXExportColorSpace colorSpace,
    const std::optional<std::string>& saveType, std::int32_t depth) {
    static std::once_flag once;
    // An interface already registered under this name is kept, so a builder put there earlier is
    // not replaced on first use.
    std::call_once(once, [] {
        if (!vx::ui::InterfaceRegistry::shared().hasInterface(kInterfaceName)) registerInterface();
    });
    auto nib = vx::ui::InterfaceRegistry::shared().load(kInterfaceName);
    if (!nib) return nullptr;
    auto view = vx::ui::InterfaceRegistry::instantiateFirst<VXExportOptionsView>(*nib, nullptr);
    if (view) view->initializeWithMetadata(std::move(metadata), colorSpace, saveType, depth);
    return view;
}

// Makes the controls with their fixed choices and connects the signals last. The slider's first
// value therefore triggers no handler; otherwise the properties would be created here, before any
// metadata has arrived, and would lack it for good.
VXExportOptionsView::VXExportOptionsView(QWidget* parent) : QWidget(parent) {
    setObjectName(kInterfaceName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(8);

    auto* formatRow = new QFormLayout();
    popUpButton_ = new QComboBox(this);
    popUpButton_->setObjectName("popUpButton");
    popUpButton_->setMinimumWidth(200);
    addRow(formatRow, "Format:", popUpButton_);
    layout->addLayout(formatRow);

    tabView_ = new QStackedWidget(this);
    tabView_->setObjectName("tabView");
    // Pages are added in the order of the Tab enum, whose values are used directly as page
    // indexes: empty page 0, quality 1, TIFF 2.
    tabView_->addWidget(new QWidget(tabView_));  // no options

    auto* qualityTab = new QWidget(tabView_);
    auto* qualityRow = new QHBoxLayout(qualityTab);
    qualityRow->setContentsMargins(0, 0, 0, 0);
    auto* qualityTitle = new QLabel(vx::localized("Quality:"), qualityTab);
    qualityTitle->setFixedWidth(kLabelWidth);
    qualityTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qualityRow->addWidget(qualityTitle);
    qualityRow->addWidget(new QLabel(vx::localized("Least"), qualityTab));
    qualitySlider_ = new QSlider(Qt::Horizontal, qualityTab);
    qualitySlider_->setObjectName("qualitySlider");
    qualitySlider_->setRange(0, 100);
    qualitySlider_->setValue(int(std::lround(kDefaultQuality * 100)));
    qualityRow->addWidget(qualitySlider_, 1);
    qualityRow->addWidget(new QLabel(vx::localized("Best"), qualityTab));
    tabView_->addWidget(qualityTab);

    auto* tiffTab = new QWidget(tabView_);
    auto* tiffRows = new QFormLayout(tiffTab);
    tiffRows->setContentsMargins(0, 0, 0, 0);
    compressionPopUpButton_ = new QComboBox(tiffTab);
    compressionPopUpButton_->setObjectName("compressionPopUpButton");
    for (const Compression& c : kCompressions) compressionPopUpButton_->addItem(vx::localized(c.name), c.tag);
    addRow(tiffRows, "Compression:", compressionPopUpButton_);
    depthPopUpButton_ = new QComboBox(tiffTab);
    depthPopUpButton_->setObjectName("depthPopUpButton");
    // The position is what counts: depth() reads index 1 as 16 bits, and set-up selects index 0
    // for a depth of 8.
    depthPopUpButton_->addItems({vx::localized("8 bits/channel"), vx::localized("16 bits/channel")});
    addRow(tiffRows, "Depth:", depthPopUpButton_);
    tabView_->addWidget(tiffTab);
    layout->addWidget(tabView_);

    // Sits below the tabs rather than inside one, so it stays visible whichever format is chosen.
    colorSpaceView_ = new QWidget(this);
    colorSpaceView_->setObjectName("colorSpaceView");
    auto* spaceRow = new QFormLayout(colorSpaceView_);
    spaceRow->setContentsMargins(0, 0, 0, 0);
    colorSpacePopUpButton_ = new QComboBox(colorSpaceView_);
    colorSpacePopUpButton_->setObjectName("colorSpacePopUpButton");
    colorSpacePopUpButton_->addItems(
        {vx::localized("sRGB"), vx::localized("Adobe RGB (1998)"), vx::localized("ProPhoto RGB")});
    addRow(spaceRow, "Color space:", colorSpacePopUpButton_);
    layout->addWidget(colorSpaceView_);

    // A combo box emits activated only for a user's choice, so set-up has to call these handlers
    // itself after selecting an item. The slider's valueChanged also fires when code sets the
    // value.
    QObject::connect(popUpButton_, &QComboBox::activated, this, [this](int) { typeDidChange(); });
    QObject::connect(qualitySlider_, &QSlider::valueChanged, this, [this](int) { qualityDidChange(); });
    QObject::connect(compressionPopUpButton_, &QComboBox::activated, this, [this](int) { compressionDidChange(); });
}

VXExportOptionsView::~VXExportOptionsView() = default;

// --- Types ---

const std::vector<std::string>& VXExportOptionsView::excludedTypes() {
    // Some of these have no entry in the format table; removing them from the list then simply
    // does nothing.
    static const std::vector<std::string> types = {
        "com.compuserve.gif", "com.apple.icns", "com.sgi.sgi-image", "com.microsoft.ico",
        "public.pbm",         "public.pvr",     "com.apple.rjpeg",   "com.microsoft.bmp",
        "com.truevision.tga-image", "org.khronos.astc", "org.khronos.ktx",
    };
    return types;
}

// Asks OpenImageIO for a writer by a made-up file name such as "x." plus the type's extension,
// without creating a file. Types with no known extension are skipped. When no writer exists, the
// pending error is fetched so that it does not linger for a later, unrelated call.
std::vector<std::string> VXExportOptionsView::destinationTypeIdentifiers() {
    std::vector<std::string> types;
    for (const Format& f : kFormats) {
        auto extension = vx::TypeIdentifiers::preferredExtension(f.type);
        if (!extension) continue;
        // Only what the encoder here can actually write.
        if (auto out = OIIO::ImageOutput::create(std::string("x.") + *extension)) types.push_back(f.type);
        else OIIO::geterror();
    }
    return types;
}

std::vector<std::string> VXExportOptionsView::saveTypes() const {
    std::vector<std::string> types = destinationTypeIdentifiers();
    for (const std::string& excluded : excludedTypes()) std::erase(types, excluded);
    return types;
}

std::string VXExportOptionsView::displayNameForType(const std::string& type) {
    for (const Format& f : kFormats)
        if (type == f.type) return vx::localized(f.name).toStdString();
    return type;
}

// Built from saveTypes() in the same order, which lets typeDidChange() turn a name's position back
// into a type.
std::vector<std::string> VXExportOptionsView::readableSaveTypes() const {
    std::vector<std::string> names;
    for (const std::string& type : saveTypes()) names.push_back(displayNameForType(type));
    return names;
}

// --- Set-up ---

void VXExportOptionsView::initializeWithMetadata(std::shared_ptr<const vx::Dictionary> metadata,
                                                 VXExportColorSpace colorSpace, const std::optional<std::string>& type,
                                                 std::int32_t depth) {
    // Has to be set before the first call to properties() below, which copies it once and does not
    // look at it again.
    metadata_ = std::move(metadata);
    colorSpace_ = colorSpace;
    auto defaults = vx::UserDefaults::standard();
    std::string requested;
    // A type passed in takes the place of the stored one even if it cannot be offered:
    // "com.compuserve.gif" is excluded, so it leads to JPEG and not to the previous choice.
    if (type) requested = *type;
    else requested = defaults->objectForKey(kPreviousExportImageTypeKey).toString();
    const std::vector<std::string> types = saveTypes();
    type_.clear();
    if (std::find(types.begin(), types.end(), requested) != types.end()) type_ = requested;
    if (type_.empty()) type_ = kJPEGType;
    storePreviousType();

    popUpButton_->clear();
    const std::vector<std::string> names = readableSaveTypes();
    for (const std::string& name : names) popUpButton_->addItem(QString::fromStdString(name));
    const auto at = std::find(types.begin(), types.end(), type_);
    // If JPEG was the fallback but is not on offer, the menu stays on its first item and
    // typeDidChange() adopts that type instead.
    if (at != types.end()) popUpButton_->setCurrentIndex(popUpButton_->findText(QString::fromStdString(names[std::size_t(at - types.begin())])));
    typeDidChange();

    // On first use properties() has just entered the default of 0.85, so the slider shows 85.
    // Signals are blocked because the handler would write the slider's rounded value back over the
    // stored one.
    const vx::Value* quality = properties().find(vx::kImageDestinationLossyCompressionQuality);
    if (quality && quality->isNumber()) {
        const QSignalBlocker block(qualitySlider_);
        qualitySlider_->setValue(int(std::lround(quality->toDouble() * 100)));
    } else {
        qualityDidChange();
    }
    // Selects LZW and writes its tag 5 at once, replacing any compression value that came with the
    // source's metadata.
    compressionPopUpButton_->setCurrentIndex(1);
    compressionDidChange();
    // Only a depth of exactly 8 selects 8 bits; every other value, 0 and 32 included, selects 16.
    depthPopUpButton_->setCurrentIndex(depth == 8 ? 0 : 1);
    // Anything other than ProPhoto or Adobe RGB, the working space included, is shown as sRGB.
    colorSpacePopUpButton_->setCurrentIndex(colorSpace == VXExportColorSpace::ProPhoto   ? 2
                                            : colorSpace == VXExportColorSpace::AdobeRGB ? 1
                                                                                         : 0);
}

// Call it after set-up, since the panel is given the type chosen there. The panel is held weakly,
// and passing null detaches the view from the earlier one.
void VXExportOptionsView::addViewToSavePanel(const std::shared_ptr<VXSavePanel>& panel) {
    panel_ = panel;
    if (!panel) return;
    panel->setAccessoryView(this);
    panel->setCanSelectHiddenExtension(true);
    panel->setAllowedFileTypes({type_});
}

// --- Actions ---

void VXExportOptionsView::typeDidChange() {
    // Finds the type through the displayed name, so two types sharing a name would both resolve to
    // the first. A name that is not found leaves the current type as it was. The bounds check is
    // there because names and types come from separate queries of the encoder.
    const std::string title = popUpButton_->currentText().toStdString();
    const std::vector<std::string> names = readableSaveTypes();
    const std::vector<std::string> types = saveTypes();
    const auto at = std::find(names.begin(), names.end(), title);
    if (at != names.end() && std::size_t(at - names.begin()) < types.size()) type_ = types[std::size_t(at - names.begin())];
    // Formats without their own options, such as PNG or WebP, get the empty page.
    tabView_->setCurrentIndex(type_ == kTIFFType                                ? kTIFFTab
                              : type_ == kJPEGType || type_ == kJPEG2000Type ? kQualityTab
                                                                                : kNoOptionsTab);
    storePreviousType();
    // Keeps the panel's allowed type in step with the menu; during set-up no panel is attached yet
    // and this does nothing.
    if (auto panel = panel_.lock()) panel->setAllowedFileTypes({type_});
}

void VXExportOptionsView::qualityDidChange() {
    properties().set(vx::kImageDestinationLossyCompressionQuality, vx::Value(qualityValue()));
}

// The TIFF entry is used without a null check because properties() always puts a dictionary there.
// Choosing ZIP, for example, stores 8 in it.
void VXExportOptionsView::compressionDidChange() {
    vx::Dictionary& p = properties();
    vx::Value* tiff = p.find(vx::kImagePropertyTIFFDictionary);
    tiff->dictionary()->set(vx::kImagePropertyTIFFCompression,
                            vx::Value(std::int64_t(compressionPopUpButton_->currentData().toInt())));
}

double VXExportOptionsView::qualityValue() const { return qualitySlider_->value() / 100.0; }

// --- Answers ---

vx::Dictionary& VXExportOptionsView::properties() {
    // Made once and then edited in place, so quality and compression survive a change of format.
    // The source's metadata is shared and const, hence the copy.
    if (!imageProperties_) {
        vx::Dictionary made = metadata_ ? *metadata_ : vx::Dictionary();
        const vx::Value* tiff = made.find(vx::kImagePropertyTIFFDictionary);
        // The nested dictionary is copied as well, or started empty if the source has none, so
        // that the compression has a place of its own to be written to.
        vx::Dictionary tiffCopy = tiff && tiff->dictionary() ? *tiff->dictionary() : vx::Dictionary();
        made.set(vx::kImagePropertyTIFFDictionary, vx::Value(std::move(tiffCopy)));
        // Overrides any quality found in the metadata, so a new view starts from the default.
        made.set(vx::kImageDestinationLossyCompressionQuality, vx::Value(kDefaultQuality));
        imageProperties_ = std::move(made);
    }
    return *imageProperties_;
}

// The depth is written here because no handler records it: both the format and the depth menu
// affect it. The returned reference is to the view's own dictionary, so later changes show through
// it.
const vx::Dictionary& VXExportOptionsView::imageProperties() {
    vx::Dictionary& p = properties();
    p.set(vx::kImagePropertyDepth, vx::Value(std::int64_t(depth())));
    return p;
}

std::int32_t VXExportOptionsView::depth() const {
    // The depth menu counts only for TIFF. With 16 bits chosen there, switching to JPEG gives 8,
    // and switching back gives 16 again.
    if (type_ == kTIFFType && depthPopUpButton_->currentIndex() == 1) return 16;
    if (type_ == kJPEG2000Type) return 16;
    return 8;
}

std::int32_t VXExportOptionsView::colorSpaceIndex() const { return colorSpacePopUpButton_->currentIndex(); }

// The unsigned cast covers both ends with one comparison: index 2 gives type 3, while -1, a combo
// box's index when nothing is selected, becomes a huge number and gives the working space.
VXExportColorSpace VXExportOptionsView::colorSpaceTypeForIndex(std::int32_t index) {
    // The menu lists sRGB, Adobe RGB and ProPhoto in the order of their numbers.
    return std::uint32_t(index) < 3 ? VXExportColorSpace(index + 1) : VXExportColorSpace::Working;
}

// Also runs during set-up, so a stored type that can no longer be offered is replaced by the
// fallback even if the user changes nothing.
void VXExportOptionsView::storePreviousType() {
    auto defaults = vx::UserDefaults::standard();
    defaults->setObjectForKey(vx::Value(type_), kPreviousExportImageTypeKey);
    defaults->synchronize();
}
