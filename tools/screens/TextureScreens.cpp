// Screens of the texture and frame choosers and their cells, over the
// generated texture catalogue and frame artwork.
#include "engine/VXCustomCellParameter.h"
#include "platform/MainQueue.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/panels/textures/VXDirtAndScratchesCell.h"
#include "ui/panels/textures/VXDirtAndScratchesGroupSelectionControl.h"
#include "ui/panels/textures/VXDirtAndScratchesTypeSelectionController.h"
#include "ui/panels/textures/VXFrame.h"
#include "ui/panels/textures/VXFramesCellView.h"
#include "ui/panels/textures/VXFramesSelectionViewController.h"
#include "ui/panels/textures/VXImageButton.h"
#include "ui/panels/textures/VXTexturesManager.h"
#include "ui/toolkit/InterfaceRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// Thumbnails are cached in the user's data folder: the gallery keeps its own.
void useScratchDataFolder() {
    // Both statics are set up on the first call only. The folder stays until the program ends, so
    // screens built later find the thumbnails of earlier ones, and it is then deleted. Builders
    // call this before they touch a texture, because the variable has to be set before the data
    // folder is looked up.
    static QTemporaryDir folder;
    static const bool set = [] {
        ::setenv("XDG_DATA_HOME", folder.path().toLocal8Bit().constData(), 1);
        return true;
    }();
    (void)set;
}

// Lets the thumbnail tasks hand their images over.
void waitForThumbnails(VXDirtAndScratchesTypeSelectionController& chooser) {
    QElapsedTimer timer;
    timer.start();
    // A button is ready when both its normal and its alternate image have arrived. A chooser with
    // no buttons counts as done at once.
    auto done = [&] {
        for (const auto& [id, b] : chooser.textureIDToButtomMap())
            if (b->image().isNull() || b->alternateImage().isNull()) return false;
        return true;
    };
    // Each round handles Qt events, then runs the tasks waiting in the main queue, then sleeps 5
    // ms to leave the processor to the threads that draw. After 20 seconds the chooser is grabbed
    // with the images it has, rather than hanging the gallery.
    while (!done() && timer.elapsed() < 20000) {
        QApplication::processEvents();
        vx::MainQueue::runUntilIdle();
        QThread::msleep(5);
    }
}

std::unique_ptr<QWidget> textureChooser(const char* selected) {
    useScratchDataFolder();
    auto chooser = std::make_unique<VXDirtAndScratchesTypeSelectionController>();
    const auto& map = VXTexturesManager::defaultManager().textureIDtoTextureMap();
    // A name that is not in the catalogue is passed over, and the chooser is shown with no texture
    // selected by this code.
    if (auto it = map.find(selected); it != map.end()) chooser->setSelectedTexture(it->second);
    waitForThumbnails(*chooser);
    return chooser;
}

std::unique_ptr<QWidget> framesChooser() {
    auto chooser = std::make_unique<VXFramesSelectionViewController>();
    // Takes the third built-in frame, so the list must hold at least three.
    chooser->setSelectedFrame(VXFrame::builtInFrames()[2]);
    return chooser;
}

// Cells as the adjust panel shows them: the chosen value above, none below.
template <class Cell>
std::unique_ptr<QWidget> cellPair(const vx::Value& chosen, const vx::Value& none) {
    useScratchDataFolder();
    // The cell's interface is registered before a cell is created, because
    // VXCellView::cell<Cell>() builds the cell from it.
    Cell::registerInterface(InterfaceRegistry::shared());
    auto panel = std::make_unique<QWidget>();
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(45, 45, 45));
    panel->setPalette(pal);
    // Room for exactly two cells: the chosen one at y = 0 and the empty one at y = kHeight.
    panel->resize(Cell::kWidth, 2 * Cell::kHeight);
    int y = 0;
    for (const vx::Value* value : {&chosen, &none}) {
        // The parameter takes a list of values. Here it holds one, so the cell shows that value
        // alone.
        auto parameter = VXCustomCellParameter::parameterWithCellClass(Cell::kClassName, vx::Array{*value});
        parameter->setEnabled(true);
        auto cell = VXCellView::cell<Cell>();
        cell->setParent(panel.get());
        cell->move(0, y);
        cell->setItem(parameter);
        // A cell holds its item weakly in spirit: the screen keeps the parameters.
        static std::vector<std::shared_ptr<VXCustomCellParameter>> kept;
        kept.push_back(parameter);
        // setParent() has made the panel the owner of the cell. The unique_ptr must let go, or the
        // cell would be deleted here and vanish from the panel.
        cell.release();
        y += Cell::kHeight;
    }
    return panel;
}

std::unique_ptr<QWidget> textureCells() {
    // at() throws when the name is missing, while textureChooser() passes over an unknown name.
    // The catalogue must therefore contain "Metal 2".
    auto metal = VXTexturesManager::defaultManager().textureIDtoTextureMap().at("Metal 2");
    return cellPair<VXDirtAndScratchesCell>(metal->toValue(), VXTexture::emptyTexture()->toValue());
}

std::unique_ptr<QWidget> frameCells() {
    // Uses the seventh built-in frame, so the list must have at least seven.
    return cellPair<VXFramesCellView>(VXFrame::builtInFrames()[6].toValue(), VXFrame::emptyFrame().toValue());
}

// The objects are not read again; their constructors do the work by adding the screens. The
// lambdas bind the texture name, since a builder takes no arguments.
const ScreenRegistry::Add paper("panels-texture-chooser", [] { return textureChooser("Paper 2"); });
const ScreenRegistry::Add film("panels-texture-chooser-film", [] { return textureChooser("Film 3"); });
const ScreenRegistry::Add frames("panels-frames-chooser", [] { return framesChooser(); });
const ScreenRegistry::Add textureCell("panels-texture-cell", [] { return textureCells(); });
const ScreenRegistry::Add frameCell("panels-frames-cell", [] { return frameCells(); });

}  // namespace
