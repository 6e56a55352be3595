// 10,000 synthetic drag events through one slider, offscreen, with an observer
// recording every posted state and a target recording every value: the cost
// of the road an edit takes before the engine (target: the whole drag in
// under 0.5 s). Run with QT_QPA_PLATFORM=offscreen (set here when unset).
#include <benchmark/benchmark.h>

#include "engine/VXLayerController.h"
#include "platform/HugePageMalloc.h"
#include "platform/NotificationCenter.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderView.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

class Recorder : public QObject {
public:
    void changed(vx::ui::VXSlider* slider) { values.push_back(slider->value()); }
    std::vector<double> values;
};

// Every event gets its own time; presses lie far apart, so no two count as a double click.
quint64 timestamp = 0;

void send(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    timestamp += type == QEvent::MouseButtonPress ? 10000 : 1;
    QMouseEvent event(type, local, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(w, &event);
}

void BM_SliderDrag10000Events(benchmark::State& state) {
    vx::ui::VXSlider slider;
    slider.show();
    Recorder recorder;
    slider.setTarget(vx::ui::VXAction<vx::ui::VXSlider>::to(&recorder, &Recorder::changed));
    std::vector<int> states;
    states.reserve(20000);
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        VXSliderDidChangeStateNotification, static_cast<const VXSliderInterface*>(&slider),
        [&](const vx::Notification& n) { states.push_back(int(n.userInfo.find("value")->toInt64())); }));
    auto* view = slider.sliderView();
    for (auto _ : state) {
        states.clear();
        recorder.values.clear();
        slider.setValue(0);
        const QPointF c = view->model().thumbFrame().center();
        const QPointF start(c.x(), view->height() - c.y());  // Qt space
        send(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < 10000; ++i) {
            // Back and forth across most of the track.
            const double dx = 80 * std::sin(i * 0.01);
            send(view, QEvent::MouseMove, start + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
        }
        send(view, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
        benchmark::DoNotOptimize(states.data());
        if (states.size() != 10003) {
            std::fprintf(stderr, "states posted: %zu: %d %d %d ... %d %d %d %d\n", states.size(), states[0], states[1], states[2], states[states.size() - 4], states[states.size() - 3], states[states.size() - 2], states.back());
            state.SkipWithError("not every drag event posted a state");
        }
    }
    state.counters["events"] = 10000;
    state.counters["actions"] = double(recorder.values.size());
}
BENCHMARK(BM_SliderDrag10000Events)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The program's own launcher asks for huge pages; measure the same way.
    vx::restartWithHugePageMalloc(argv);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
