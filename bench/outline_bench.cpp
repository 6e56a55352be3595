// Reloading an outline of 100 hosted cells of three classes (heights cached
// per class), offscreen: the time of reloadData() plus the layout that follows.
// Target: under 50 ms. Prints the figure; never gates anything.

#include "ui/toolkit/VXCellView.h"
#include "ui/toolkit/outline/VXOutlineDataSource.h"
#include "ui/toolkit/outline/VXOutlineView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <cstdint>
#include <memory>
#include <vector>

using namespace vx::ui;

namespace {

// Each Kind is a type of its own, so the cell functions called with BenchCell<0>, <1> and <2>
// treat the three as unrelated classes, and heights cached per class get one entry for each.
template <int Kind>
class BenchCell : public VXCellView {
public:
    static constexpr const char* kClassName = Kind == 0 ? "BenchHeaderCell" : Kind == 1 ? "BenchSliderCell"
                                                                                         : "BenchPresetCell";
    static std::unique_ptr<BenchCell> makeCell() {
        auto c = std::make_unique<BenchCell>();
        // The height differs per Kind (24, 44 or 60), so a row laid out with another class's
        // cached height would not fit its cell.
        c->resize(220, Kind == 0 ? 24 : Kind == 1 ? 44 : 60);
        return c;
    }
};

struct Tree final : VXOutlineDataSource {
    std::vector<int> kinds;  // item = index + 1
    // The list is mixed so that neighbouring rows differ in class: multiples of ten give kind 0,
    // other even indices kind 1, odd ones kind 2. That makes 10, 40 and 50 rows; index 12 gives 1
    // + 0 = 1.
    Tree() {
        for (int i = 0; i < 100; ++i) kinds.push_back(i % 10 == 0 ? 0 : 1 + i % 2);
    }
    // Undoes the + 1 of childOfItem(). The offset keeps the first row's pointer from being null,
    // which stands for the root.
    static int idx(const void* i) { return int(reinterpret_cast<std::intptr_t>(i)) - 1; }
    int numberOfChildrenOfItem(const void* i) override { return i ? 0 : int(kinds.size()); }
    const void* childOfItem(int k, const void*) override { return reinterpret_cast<const void*>(std::intptr_t(k + 1)); }
    double heightOfRowByItem(const void* i) override {
        switch (kinds[size_t(idx(i))]) {
        case 0: return VXCellView::cellHeight<BenchCell<0>>();
        case 1: return VXCellView::cellHeight<BenchCell<1>>();
        default: return VXCellView::cellHeight<BenchCell<2>>();
        }
    }
    // release() gives up ownership, so each returned cell belongs to the caller.
    QWidget* viewForItem(const void* i) override {
        switch (kinds[size_t(idx(i))]) {
        case 0: return VXCellView::cell<BenchCell<0>>().release();
        case 1: return VXCellView::cell<BenchCell<1>>().release();
        default: return VXCellView::cell<BenchCell<2>>().release();
        }
    }
};

// The tree is declared before the outline and so outlives it. The first show and reload happen
// before the loop, which leaves only repeated reloads in the figure.
void BM_OutlineReload100Cells(benchmark::State& state) {
    Tree tree;
    VXOutlineView outline;
    outline.resize(260, 600);
    outline.setDataSource(&tree);
    outline.show();
    outline.reloadData();
    QApplication::processEvents();
    for (auto _ : state) {
        outline.reloadData();
        outline.doItemsLayout();
        QApplication::processEvents();  // the old cells' deferred deletion and the layout
    }
}
BENCHMARK(BM_OutlineReload100Cells)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
