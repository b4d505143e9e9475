// The 3D view with a relief of the largest picture: the preview step with its
// first render, with and without the triangle filter, and one redraw while
// the camera turns. Run under Xvfb; on a shared machine compare the two ways
// with --benchmark_filter=FirstRender --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true, so that load and warm-up fall
// on both alike.
#include "ReliefMesh.h"
#include "RenderView.h"

#include "widgets/Application.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

// A closed plate of n x n grid points: a wavy top, four walls and a flat base,
// each triangle a strip of three points as the relief's mesh is made.
vtkSmartPointer<vtkPolyData> Plate(int n) {
    const double step = 0.1;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(2 * vtkIdType(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const vtkIdType i = vtkIdType(y) * n + x;
            const double z = 1.5 + std::sin(x * 0.05) * std::cos(y * 0.03);
            points->SetPoint(i, x * step, y * step, z);
            points->SetPoint(vtkIdType(n) * n + i, x * step, y * step, 0);
        }
    const vtkIdType base = vtkIdType(n) * n;
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    auto triangle = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType ids[3] = {a, b, c};
        strips->InsertNextCell(3, ids);
    };
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const vtkIdType p = vtkIdType(y) * n + x;
            triangle(p, p + 1, p + n + 1);
            triangle(p, p + n + 1, p + n);
        }
    // Walls: the edge of the top down to the base, all the way round.
    auto wall = [&](vtkIdType a, vtkIdType b) {
        triangle(a, base + a, base + b);
        triangle(a, base + b, b);
    };
    for (int x = 0; x + 1 < n; ++x) {
        wall(x + 1, x);
        wall(vtkIdType(n - 1) * n + x, vtkIdType(n - 1) * n + x + 1);
    }
    for (int y = 0; y + 1 < n; ++y) {
        wall(vtkIdType(y) * n, vtkIdType(y + 1) * n);
        wall(vtkIdType(y + 1) * n + n - 1, vtkIdType(y) * n + n - 1);
    }
    // The base, in two triangles facing down.
    triangle(base, base + vtkIdType(n - 1) * n + n - 1, base + n - 1);
    triangle(base, base + vtkIdType(n - 1) * n, base + vtkIdType(n - 1) * n + n - 1);

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetStrips(strips);
    return mesh;
}

vtkPolyData* PlateOf(int n) {
    static std::map<int, vtkSmartPointer<vtkPolyData>> plates;
    auto& plate = plates[n];
    if (!plate) plate = Plate(n);
    return plate;
}

// The 3D view in a window the size it has on page "3D - STL".
struct Window {
    Window() {
        top.resize(635, 550);
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TRenderView(&top);
        layout->addWidget(view);
        top.show();
        QElapsedTimer waited;
        waited.start();
        while (!(top.windowHandle() && top.windowHandle()->isExposed()) && waited.elapsed() < 5000)
            plat::TApplication::ProcessMessages();
    }
    QWidget top;
    TRenderView* view = nullptr;
};

// Made on first use, gone before the application object.
std::unique_ptr<Window> theWindow;

Window& TheWindow() {
    if (!theWindow) theWindow = std::make_unique<Window>();
    return *theWindow;
}

// The relief the program makes of an n x n picture of soft waves.
vtkPolyData* ReliefOf(int n) {
    static std::map<int, vtkSmartPointer<vtkPolyData>> reliefs;
    auto& relief = reliefs[n];
    if (!relief) {
        plat::TBitmap32 picture(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const auto g = uint8_t(127.5 + 127.5 * std::sin(x * 0.05) * std::cos(y * 0.03));
                picture.SetPixel(x, y, plat::Color32(g, g, g));
            }
        TReliefParams params;
        params.tamanho = 100;
        params.zDim = 2;
        params.tk = 0.25;
        relief = BuildRelief(picture, params, false);
    }
    return relief;
}

// The preview step with its first render: the second argument 1 passes the
// mesh through the triangle filter, as every preview once did.
void FirstRender(benchmark::State& state, vtkPolyData* mesh) {
    Window& w = TheWindow();
    w.view->ForceTriangleFilter = state.range(1) != 0;
    for (auto _ : state) {
        w.view->ShowPreview(mesh);
        w.view->GetRenderWindow()->WaitForCompletion();
    }
    w.view->ForceTriangleFilter = false;
    state.counters["triangles"] = double(mesh->GetNumberOfCells());
}

void BM_PreviewStepAndFirstRender(benchmark::State& state) {
    FirstRender(state, PlateOf(int(state.range(0))));
}
BENCHMARK(BM_PreviewStepAndFirstRender)
    ->ArgNames({"px", "filter"})
    ->ArgsProduct({{500, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same with the relief itself, whose points are not shared between quads.
void BM_PreviewStepAndFirstRenderOfTheRelief(benchmark::State& state) {
    FirstRender(state, ReliefOf(int(state.range(0))));
}
BENCHMARK(BM_PreviewStepAndFirstRenderOfTheRelief)
    ->ArgNames({"px", "filter"})
    ->ArgsProduct({{1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_RedrawWhileTurning(benchmark::State& state) {
    Window& w = TheWindow();
    vtkPolyData* mesh = PlateOf(int(state.range(0)));
    w.view->ShowPreview(mesh);
    vtkGenericOpenGLRenderWindow* window = w.view->GetRenderWindow();
    vtkCamera* camera = window->GetRenderers()->GetFirstRenderer()->GetActiveCamera();
    for (auto _ : state) {
        camera->Azimuth(3);
        window->GetInteractor()->Render();
        // The frame reaches the screen at the next paint.
        plat::TApplication::ProcessMessages();
        window->WaitForCompletion();
    }
    state.counters["triangles"] = double(mesh->GetNumberOfCells());
}
BENCHMARK(BM_RedrawWhileTurning)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    plat::TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
