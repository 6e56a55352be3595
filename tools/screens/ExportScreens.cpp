// Screens of Export and Print: the export options alone (JPEG and TIFF), the
// save panel with the options below its file list, and the print preview of
// a photograph on Letter paper inside equal margins.
#include "app/VXQtDialogService.h"
#include "app/export/VXExportOptionsView.h"
#include "app/export/VXPrintOperation.h"
#include "platform/ColorSpace.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/toolkit/windows/VXSavePanel.h"

#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstring>

using vx::screens::ScreenRegistry;

namespace {

std::unique_ptr<VXExportOptionsView> options(const char* type) {
    return VXExportOptionsView::exportOptionsViewWithMetadata(nullptr, VXExportColorSpace::SRGB, std::string(type), 16);
}

// The save panel as Export shows it, in a folder of its own.
class ExportPanelScreen final : public QWidget {
public:
    ExportPanelScreen() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        for (const char* name : {"Harbour at dusk.jpg", "Harbour at dusk.tif", "Night market.png"}) {
            QFile file(folder_.filePath(name));
            if (file.open(QIODevice::WriteOnly)) file.write("x");
        }
        accessory_ = options("public.tiff");
        auto panel = std::make_shared<VXSavePanel>();
        panel->setDirectoryURL(folder_.path().toStdString());
        panel->setNameFieldStringValue("Harbour at dusk");
        accessory_->addViewToSavePanel(panel);
        panel_ = panel;
        QFileDialog* dialog = VXQtDialogService::makeSavePanelDialog(panel, nullptr);
        dialog->setWindowFlags(Qt::Widget);
        dialog->setParent(this);
        layout->addWidget(dialog);
        resize(720, 560);
    }
    ~ExportPanelScreen() override {
        if (accessory_) accessory_->setParent(nullptr);
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<VXExportOptionsView> accessory_;
    std::shared_ptr<VXSavePanel> panel_;
};

// A photograph (the shared test photo when there is one) as an export bitmap.
std::shared_ptr<const vx::Bitmap> photoBitmap() {
    QImage photo;
#ifdef QUENARA_TESTDATA
    photo.load(QString(QUENARA_TESTDATA) + "/coffee.png");
#endif
    if (photo.isNull()) {
        photo = QImage(600, 400, QImage::Format_RGB888);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) photo.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 400, 128));
    }
    photo = photo.convertToFormat(QImage::Format_RGB888);
    auto bitmap = std::make_shared<vx::Bitmap>();
    bitmap->width = std::size_t(photo.width());
    bitmap->height = std::size_t(photo.height());
    bitmap->bitsPerComponent = 8;
    bitmap->bitsPerPixel = 24;
    bitmap->bytesPerRow = bitmap->width * 3;
    bitmap->colorSpace = vx::ColorSpace::sRGB();
    if (!bitmap->allocate()) return nullptr;
    for (int y = 0; y < photo.height(); ++y)
        std::memcpy(bitmap->data.get() + std::size_t(y) * bitmap->bytesPerRow, photo.constScanLine(y), bitmap->bytesPerRow);
    return bitmap;
}

// The preview of the printed page: Letter, a printable area 18/12/20/30
// points from the left, bottom, right and top, so every margin becomes 30.
class PrintPreviewScreen final : public QWidget {
public:
    PrintPreviewScreen() : printer_(QPrinter::ScreenResolution) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setPageSize(QPageSize(QPageSize::Letter));
        printer_.setPageMargins(QMarginsF(18, 30, 20, 12), QPageLayout::Point);
        operation_ = std::make_unique<VXPrintOperation>(photoBitmap(), printer_);
        auto* preview = new QPrintPreviewWidget(&printer_, this);
        QObject::connect(preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
            QPainter painter(printer);
            operation_->paint(painter, *printer);
        });
        layout->addWidget(preview);
        resize(520, 640);
        preview->fitInView();
        preview->updatePreview();
    }

private:
    QPrinter printer_;
    std::unique_ptr<VXPrintOperation> operation_;
};

}  // namespace

static ScreenRegistry::Add exportOptionsJpeg("app-export-options-jpeg", [] { return options("public.jpeg"); });
static ScreenRegistry::Add exportOptionsTiff("app-export-options-tiff", [] { return options("public.tiff"); });
static ScreenRegistry::Add exportPanel("app-export-panel", [] { return std::make_unique<ExportPanelScreen>(); });
static ScreenRegistry::Add printPreview("app-print-preview", [] { return std::make_unique<PrintPreviewScreen>(); });
