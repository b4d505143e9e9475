// The resident size over many rounds of the main window's daily work: open a
// 4000 x 3000 JPEG, "Gerar 3d" at 1000 px, "Salvar STL". Each round replaces the
// previous picture, mesh, preview and file, so the memory in use must level off.
// Run under Xvfb: soravel_bench_memory [rounds] (100 by default). Prints the
// resident size after every round; exits with 1 when it grew by 5 MB or more
// over the last half of the rounds.
#include "PictureFiles.h"
#include "ResidentMemory.h"
#include "TempFolder.h"

#include "RenderView.h"
#include "Startup.h"
#include "uAbout.h"
#include "uMain.h"

#include "widgets/Application.h"
#include "widgets/FileDialog.h"
#include "widgets/Question.h"

#include <QRadioButton>
#include <QSurfaceFormat>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkGenericOpenGLRenderWindow.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int PictureWidth = 4000, PictureHeight = 3000;
constexpr double AllowedGrowthMb = 5;

// A photograph's worth of detail: soft shapes with a fine grain, so that the
// relief's heights vary everywhere and the JPEG is of a camera's size.
std::string Photograph() {
    picfiles::TRgbaPicture p;
    p.width = PictureWidth;
    p.height = PictureHeight;
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    uint32_t grain = 12345;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            grain = grain * 1103515245u + 12345u;
            const double shape =
                0.5 + 0.25 * std::sin(x * 0.004) + 0.2 * std::cos(y * 0.006 + x * 0.001);
            const int v = std::clamp(int(shape * 230) + int((grain >> 16) % 25), 0, 255);
            uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            px[0] = uint8_t(v);
            px[1] = uint8_t(v * 7 / 8);
            px[2] = uint8_t(255 - v / 2);
            px[3] = 255;
        }
    const picfiles::Bytes jpeg = picfiles::MakeJpeg(p, picfiles::JpegKind::Baseline);
    return std::string(jpeg.begin(), jpeg.end());
}

double Mb(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// What the allocator holds from the system and what of it is in use: a gap
// that grows while the use stays is memory kept, not leaked.
struct THeap {
    double held = 0, used = 0;
};
THeap Heap() {
    THeap heap;
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    heap.held = Mb(double(m.arena + m.hblkhd));
    heap.used = Mb(double(m.uordblks + m.hblkhd));
#endif
    return heap;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    plat::TApplication app(argc, argv);

    const TempFolder folder;
    const std::string picture = folder.Write("photo.jpg", Photograph()).string();
    const std::string stl = (folder.Path() / "relief.stl").string();

    QStringList errors;
    app.OnException = [&errors](const QString& message) { errors << message; };
    // The open dialog picks the photograph, the save dialog the plate's file.
    plat::TFileDialog::ExecuteHook = [&](plat::TFileDialog& dialog) {
        dialog.FileName =
            QString::fromStdString(dialog.Filter.startsWith(QStringLiteral("STL")) ? stl : picture);
        return true;
    };
    plat::AskYesNoHook = [](const QString&) { return true; };

    CreateForms(app);
    TfrmMain* form = frmMain;
    ShowMainForm();
    if (!QTest::qWaitForWindowExposed(form)) {
        std::fprintf(stderr, "the main window never showed\n");
        return 2;
    }
    QTest::mouseClick(form->rgProporcao->Button(1), Qt::LeftButton);
    form->pw->setCurrentIndex(1);

    std::vector<double> resident;
    std::printf("round,resident_mb,heap_held_mb,heap_used_mb\n");
    for (int round = 1; round <= rounds && errors.isEmpty(); ++round) {
        QTest::mouseClick(form->btAbrirImagem, Qt::LeftButton);
        QTest::mouseClick(form->btnGerar, Qt::LeftButton);
        QTest::mouseClick(form->btnSalvar, Qt::LeftButton);
        // The frame and whatever the round left queued (paints, timers) are done
        // before measuring, so that nothing of the round is still on its way.
        form->RenderWindow->GetRenderWindow()->WaitForCompletion();
        QTest::qWait(20);
        resident.push_back(Mb(double(ResidentBytes())));
        const THeap heap = Heap();
        std::printf("%d,%.1f,%.1f,%.1f\n", round, resident.back(), heap.held, heap.used);
        std::fflush(stdout);
    }

    form->close();
    delete frmMain;
    frmMain = nullptr;
    frmAbout = nullptr;
    plat::TFileDialog::ExecuteHook = nullptr;
    plat::AskYesNoHook = nullptr;
    std::error_code ignored;
    std::filesystem::remove(stl, ignored);

    if (!errors.isEmpty() || int(resident.size()) < rounds) {
        std::fprintf(stderr, "a round failed: %s\n", errors.join("; ").toStdString().c_str());
        return 2;
    }
    // Growth over the last half: the highest figure there above the figure the
    // half started from.
    const size_t half = resident.size() / 2;
    const double start = resident[half - 1];
    const double highest = *std::max_element(resident.begin() + long(half), resident.end());
    const double growth = highest - start;
    std::printf("first %.1f MB, tenth %.1f MB, last %.1f MB; over the last %zu rounds: "
                "grew %.1f MB (end minus start %.1f MB)\n",
                resident.front(), resident[std::min<size_t>(9, resident.size() - 1)],
                resident.back(), resident.size() - half, growth, resident.back() - start);
    return growth < AllowedGrowthMb ? 0 : 1;
}
