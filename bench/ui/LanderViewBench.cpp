// One DrawMyGame on the real play area, repaints included: with nothing changed (the goal is
// no paint event at all) and with the lander moved. Offscreen unless told otherwise.
#include "game/LanderView.h"
#include "ui/PlayArea.h"
#include "ui/QtLanderControls.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

namespace {

using namespace orbelin;

// Counts paint events as an event filter, which sees each one before the watched object does.
class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on; true would swallow it, so the widget would not paint and the
        // timing would leave that cost out.
        return false;
    }
};

struct Scene {
    // The order matters: controls is built on area and view on controls, and destruction runs the
    // other way.
    ui::PlayArea area{nullptr};
    ui::QtLanderControls controls{area};
    LanderView view{controls};
    GameFields fields;
    PaintCounter counter;

    Scene() {
        area.resize(400, 400);
        area.show();
        fields.Nahoru = fields.Doleva = fields.Doprava = "0";
        fields.PixX = 200;
        fields.PixY = 300;
        fields.PosX = 100;
        fields.PosY = 150;
        fields.VelX = 0.5;
        fields.VelY = -1.25;
        fields.Fuel = 250;
        fields.PadLeft = 50;
        fields.PadRight = 70;
        view.SetUpGameView(fields);
        view.DrawMyGame(fields);
        Flush();
        // Installed only after the first drawing has been flushed, so the paints of the set-up are
        // not counted.
        area.installEventFilter(&counter);
        // A filter sees only the events of the object it is installed on, so the direct children
        // need it too.
        for (QObject* child : area.children())
            child->installEventFilter(&counter);
    }
    // Delivers the posted repaints now, so that their cost falls inside the iteration that caused
    // them.
    static void Flush() {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
};

void BM_DrawUnchanged(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.view.DrawMyGame(scene.fields);
        Scene::Flush();
    }
    // Paint events per iteration: 50 paints in 100 iterations give 0.5. Each run builds a new
    // Scene, so the count starts at zero.
    state.counters["paints_per_draw"] =
        benchmark::Counter(double(scene.counter.paints) / double(state.iterations()));
}
BENCHMARK(BM_DrawUnchanged);

void BM_DrawMovedLander(benchmark::State& state) {
    Scene scene;
    bool right = false;
    for (auto _ : state) {
        // A lander in flight: place, read-outs and fuel change every drawing.
        right = !right;
        // The first pass gives 202 against the 200 of the set-up, so even that drawing is a
        // change.
        scene.fields.PixX = right ? 202 : 200;
        scene.fields.PosX = right ? 101 : 100;
        scene.fields.Fuel = right ? 249.5 : 250;
        scene.view.DrawMyGame(scene.fields);
        Scene::Flush();
    }
    state.counters["paints_per_draw"] =
        benchmark::Counter(double(scene.counter.paints) / double(state.iterations()));
}
BENCHMARK(BM_DrawMovedLander);

void BM_DrawNewPicture(benchmark::State& state) {
    Scene scene;
    bool firing = false;
    for (auto _ : state) {
        // The main engine switched on and off at the same place: two pictures swap.
        firing = !firing;
        scene.fields.Nahoru = firing ? "1" : "0";
        scene.view.DrawMyGame(scene.fields);
        Scene::Flush();
    }
    state.counters["paints_per_draw"] =
        benchmark::Counter(double(scene.counter.paints) / double(state.iterations()));
}
BENCHMARK(BM_DrawNewPicture);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which picks the platform plugin then.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
