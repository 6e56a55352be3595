// The window's chrome: the application's top bar as its interface builds it,
// a progress sheet hanging under the top bar after the window has moved, and
// the title band's grain with the block view.
#include "app/window/VXMainWindowController.h"
#include "tools/screens/Composite.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/toolkit/backdrops/VXBlockView.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXTitlebarView.h"
#include "ui/toolkit/windows/VXWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>

using vx::screens::Composite;
using vx::screens::ScreenRegistry;

namespace {

void settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The application's top bar at the window's usual width.
std::unique_ptr<QWidget> topBarScreen() {
    VXMainWindowController controller(nullptr);
    QMainWindow* window = controller.window();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(1100, 700);
    window->show();
    settle();
    QWidget* bar = controller.topBar();
    auto board = std::make_unique<Composite>(bar->size());
    board->draw(bar, QPoint());
    window->hide();
    return board;
}

// The sheet opened before the window was placed; the window then moved: the
// sheet hangs from the top bar's lower edge, centred, where the window is now.
std::unique_ptr<QWidget> sheetAfterMoveScreen() {
    VXMainWindowController controller(nullptr);
    QMainWindow* window = controller.window();
    window->resize(900, 560);
    window->move(20, 20);
    vx::ui::VXProgressSheets::beginProgressForWindow(window, QString("Processing..."));
    window->show();
    settle();
    window->move(260, 180);
    settle();
    const int i = vx::ui::VXProgressSheets::windows().indexOf(window);
    QWidget* sheet = i < 0 ? nullptr : vx::ui::VXProgressSheets::sheets()[i].data();
    auto board = std::make_unique<Composite>(window->size());
    board->draw(window, QPoint());
    if (sheet) board->draw(sheet, sheet->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()));
    vx::ui::VXProgressSheets::endProgressForWindow(window);
    window->hide();
    return board;
}

// A band that lays the grain over its grey at the given opacity.
class GrainBand final : public vx::ui::VXTitlebarView {
public:
    explicit GrainBand(double opacity) : opacity_(opacity) {}

protected:
    void drawRect(QPainter& painter) override {
        painter.fillRect(rect(), QColor(44, 44, 44));
        if (opacity_ > 0) drawNoiseWithOpacity(painter, opacity_);
        painter.setPen(QColor(200, 200, 200));
        painter.drawText(rect().adjusted(90, 0, 0, 0), Qt::AlignVCenter,
                         opacity_ > 0 ? QString("grain at %1 %").arg(opacity_ * 100) : QString("no grain"));
    }

private:
    double opacity_;
};

std::unique_ptr<QWidget> titleBandDrawingScreen() {
    auto board = std::make_unique<QWidget>();
    board->resize(520, 420);
    board->setAutoFillBackground(true);
    QPalette p = board->palette();
    p.setColor(QPalette::Window, QColor(70, 70, 74));
    board->setPalette(p);
    int y = 10;
    for (const double opacity : {0.0, 0.08, 0.25, 0.6}) {
        auto* window = new vx::ui::VXWindow(board.get());
        window->setWindowFlags(Qt::Widget);
        window->setTitleBarView(new GrainBand(opacity));
        window->setGeometry(10, y, 500, 75);
        y += 85;
    }
    auto* caption = new QLabel("block view (red over its own background):", board.get());
    caption->setStyleSheet("color: rgb(220, 220, 220);");
    caption->setGeometry(10, y + 12, 260, 20);
    auto* block = new vx::ui::VXBlockView(board.get());
    block->setBackgroundColor(QColor(40, 90, 200));
    block->setGeometry(280, y + 8, 40, 28);
    return board;
}

ScreenRegistry::Add topBar("app-top-bar", topBarScreen);
ScreenRegistry::Add sheetAfterMove("app-sheet-under-top-bar-after-move", sheetAfterMoveScreen);
ScreenRegistry::Add titleBandDrawing("window-title-band-grain-and-block-view", titleBandDrawingScreen);

}  // namespace
