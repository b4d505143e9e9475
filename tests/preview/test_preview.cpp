// The 3D view on page "3D - STL": black and deaf until the first preview, then
// VTK's trackball camera under the mouse, one pipeline at a time.
#include "GuiFixture.h"
#include "ResidentMemory.h"

#include "ReliefMesh.h"
#include "RenderView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleJoystickCamera.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWeakPointer.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <vector>

#include <malloc.h>

namespace {

// A closed box, each triangle a strip of three points wound outwards, as the
// relief's own mesh is made.
vtkSmartPointer<vtkPolyData> Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Point i takes x from bit 0, y from bit 1 and z from bit 2 of its index, so every corner has
    // its own index; for example, i = 5 (binary 101) gives (x1, y0, z1).
    for (int i = 0; i < 8; ++i)
        points->InsertNextPoint(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    // Faces counter-clockwise seen from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each quad face is split along its first diagonal into (f0, f1, f2) and (f0, f2, f3). Both
    // triangles keep the face's winding, which gives twelve cells for the six faces.
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& f : faces) {
        const vtkIdType a[3] = {f[0], f[1], f[2]};
        const vtkIdType b[3] = {f[0], f[2], f[3]};
        strips->InsertNextCell(3, a);
        strips->InsertNextCell(3, b);
    }
    // The triangles go in as strips, not polygons. A strip of three points is one triangle, so the
    // mesh holds triangles only, in the same form the relief builder uses.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetStrips(strips);
    return mesh;
}

// A height field of n x n points, two triangle strips of three points per square.
vtkSmartPointer<vtkPolyData> Grid(int n) {
    // Points are numbered y * n + x, 0.2 apart in x and y. The heights run from 1.0 to 2.0 in
    // steps of 0.1 from ((x * 7 + y * 3) % 11). For example, (1, 1) gives 10 and so z = 2.0, while
    // (2, 1) gives 17 % 11 = 6 and so z = 1.6. Neighbouring faces therefore tilt differently and
    // shade differently.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(vtkIdType(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            points->SetPoint(vtkIdType(y) * n + x, x * 0.2, y * 0.2,
                             1 + ((x * 7 + y * 3) % 11) * 0.1);
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    // This reserves exactly what the loop inserts: two cells of three ids for each of the (n -
    // 1)^2 squares. For n = 150 that is 44402 cells and 133206 ids; n must be at least 2 for the
    // counts to be meaningful.
    strips->AllocateExact(2 * vtkIdType(n - 1) * (n - 1), 6 * vtkIdType(n - 1) * (n - 1));
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            // p is the square's corner with the smallest x and y. Triangle a goes p, right,
            // upper-right and triangle b goes p, upper-right, upper. Both are counter-clockwise
            // seen from +z, so the surface faces up like the box's top.
            const vtkIdType p = vtkIdType(y) * n + x;
            const vtkIdType a[3] = {p, p + 1, p + n + 1};
            const vtkIdType b[3] = {p, p + n + 1, p + n};
            strips->InsertNextCell(3, a);
            strips->InsertNextCell(3, b);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetStrips(strips);
    return mesh;
}

// The 0xFFFFFF mask ignores alpha, so only a colour other than pure black counts. QRect's bottom
// and right are inclusive, so QRect(x, y, 20, 20) covers exactly 400 pixels.
int NonBlackPixels(const QImage& image, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0) ++count;
    return count;
}

// A snapshot of the three camera vectors, taken so a later state can be compared with it after
// interaction.
struct CameraView {
    std::array<double, 3> position, focal, up;
};

CameraView ViewOf(vtkCamera* camera) {
    CameraView v;
    camera->GetPosition(v.position.data());
    camera->GetFocalPoint(v.focal.data());
    camera->GetViewUp(v.up.data());
    return v;
}

void ExpectNear(const std::array<double, 3>& a, const std::array<double, 3>& b, double tol,
                const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << what << " [" << i << "]";
}

// Only position and view-up are compared, within 1e-9. A turn, zoom or pan each moves the
// position, so the focal point is not needed to detect a change.
bool SameView(const CameraView& a, const CameraView& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a.position[i] - b.position[i]) > 1e-9 || std::abs(a.up[i] - b.up[i]) > 1e-9)
            return false;
    return true;
}

// Every event of one kind the interactor sees, with the modifiers it carried.
struct Seen {
    // The VTK event id. The modifier fields hold the interactor's Get*Key results as they stood
    // when the event fired, and key holds its key code.
    unsigned long event;
    int shift, ctrl, alt;
    char key;
};

class PreviewTest : public GuiTest {
protected:
    // The 3D view sits on page index 1. The form has to be the active window so that the key
    // clicks sent later arrive through normal focus handling. The embedded VTK surface is looked
    // up as a child widget because the mouse and key events are sent to it directly.
    void SetUp() override {
        GuiTest::SetUp();
        form->pw->setCurrentIndex(1);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        view = form->RenderWindow;
        surface = view->findChild<QVTKOpenGLNativeWidget*>();
        ASSERT_NE(surface, nullptr);
        QApplication::processEvents();
    }

    // Returns the first renderer of the window. The tests call it only after ShowPreview, since
    // the window has no renderers before that.
    vtkRenderer* Renderer() { return view->GetRenderWindow()->GetRenderers()->GetFirstRenderer(); }
    vtkCamera* Camera() { return Renderer()->GetActiveCamera(); }
    vtkRenderWindowInteractor* Interactor() { return view->GetRenderWindow()->GetInteractor(); }

    // Records the given interactor events as they arrive.
    void Watch(std::initializer_list<unsigned long> events) {
        // A single command serves every requested event. Its client data is the fixture, so each
        // event is appended to seen, together with the modifier state the interactor reports at
        // that moment.
        auto command = vtkSmartPointer<vtkCallbackCommand>::New();
        command->SetClientData(this);
        command->SetCallback([](vtkObject* caller, unsigned long event, void* self, void*) {
            auto* iren = static_cast<vtkRenderWindowInteractor*>(caller);
            static_cast<PreviewTest*>(self)->seen.push_back(
                {event, iren->GetShiftKey(), iren->GetControlKey(), iren->GetAltKey(),
                 iren->GetKeyCode()});
        });
        // Passive, so that the style's grab of the mouse during a drag hides nothing.
        command->PassiveObserverOn();
        // The observer is added at priority 1.0 for each event id, on the interactor rather than
        // the style, so it sees what the view forwards before any style handling.
        for (unsigned long e : events)
            Interactor()->AddObserver(e, command, 1.0f);
    }

    void Mouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sent synchronously through sendEvent, so the interactor has handled the event before
        // this returns. The global position is derived from the target so the pair stays
        // consistent.
        QMouseEvent e(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(target, &e);
    }

    void Drag(QWidget* target, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Press, two moves (the midpoint, then the end) and a release: four events in all. The
        // parametrised modifier test counts on exactly these four reaching the interactor.
        Mouse(target, QEvent::MouseButtonPress, button, button, from, modifiers);
        Mouse(target, QEvent::MouseMove, Qt::NoButton, button, (from + to) / 2, modifiers);
        Mouse(target, QEvent::MouseMove, Qt::NoButton, button, to, modifiers);
        Mouse(target, QEvent::MouseButtonRelease, button, Qt::NoButton, to, modifiers);
    }

    void Wheel(QWidget* target, int delta) {
        const QPoint pos = target->rect().center();
        // The angle delta is vertical only. 120 is one standard notch, and the sign gives forward
        // or backward.
        QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }

    QPoint Centre() const { return surface->rect().center(); }

    TRenderView* view = nullptr;
    QVTKOpenGLNativeWidget* surface = nullptr;
    std::vector<Seen> seen;
};

using Preview = PreviewTest;

TEST_F(Preview, IsBlackAndDeafBeforeTheFirstPreview) {
    ASSERT_GT(view->width(), 100);
    ASSERT_GT(view->height(), 100);
    // No preview has run yet, so the whole grabbed view must be black.
    QImage before = view->grab().toImage();
    EXPECT_EQ(NonBlackPixels(before, before.rect()), 0);

    // The focus is recorded before the clicks, wheel and keys, to show afterwards that none of
    // them moved it to the view.
    QWidget* focused = QApplication::focusWidget();
    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, view->rect().center());
    Mouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton,
          view->rect().center() + QPoint(40, 0));
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, view->rect().center());
    Wheel(view, 120);
    QTest::keyClick(view, 'T');
    QTest::keyClick(view, Qt::Key_Left);
    ASSERT_TRUE(WaitForQueuedEvents());

    // The input must not have created a render window as a side effect, and the VTK surface stays
    // hidden.
    EXPECT_FALSE(view->HasRenderWindow());
    EXPECT_FALSE(surface->isVisible());
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), focused);
    QImage after = view->grab().toImage();
    EXPECT_EQ(NonBlackPixels(after, after.rect()), 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, FirstRenderWindowIsSetUpForTheTrackballCamera) {
    // This first call creates the render window, and the second must return the same object rather
    // than a new one.
    vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(view->GetRenderWindow(), window);
    EXPECT_TRUE(window->GetSwapBuffers());
    vtkRenderWindowInteractor* iren = window->GetInteractor();
    ASSERT_NE(iren, nullptr);
    EXPECT_EQ(iren->GetDesiredUpdateRate(), 10);
    EXPECT_TRUE(iren->GetInitialized());
    // The interactor's size is in device pixels: view width times the device pixel ratio,
    // truncated. For example, 400 logical pixels at ratio 1.5 gives 600.
    EXPECT_EQ(iren->GetSize()[0], int(view->width() * view->devicePixelRatioF()));
    EXPECT_EQ(iren->GetSize()[1], int(view->height() * view->devicePixelRatioF()));
    auto* style = vtkInteractorStyleSwitch::SafeDownCast(iren->GetInteractorStyle());
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(vtkInteractorStyleTrackballCamera::SafeDownCast(style->GetCurrentStyle()));
    // The window is set up without any renderer; renderers appear only when a preview is shown.
    EXPECT_EQ(window->GetRenderers()->GetNumberOfItems(), 0);
}

TEST_F(Preview, ShowsTheMeshFromAboveFittedBeforeReturning) {
    int renders = 0;
    // Counts EndEvent on the window, one per completed render, so the test can see whether
    // ShowPreview renders before it returns.
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&renders);
    counter->SetCallback(
        [](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    view->GetRenderWindow()->AddObserver(vtkCommand::EndEvent, counter);

    // Stored as xmin, xmax, ymin, ymax, zmin, zmax. The box's centre (10, 15, 2) is the focal
    // point checked below.
    const double bounds[6] = {-10, 30, 5, 25, 0, 4};
    view->ShowPreview(Box(bounds[0], bounds[2], bounds[4], bounds[1], bounds[3], bounds[5]));
    // Rendered inside the preview step, not left for the event loop.
    EXPECT_EQ(renders, 1);

    EXPECT_EQ(view->GetRenderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    const double* bg = Renderer()->GetBackground();
    // The channels are summed because each is non-negative, so a zero sum means a black
    // background.
    EXPECT_EQ(bg[0] + bg[1] + bg[2], 0);

    vtkCamera* camera = Camera();
    const CameraView v = ViewOf(camera);
    ExpectNear(v.focal, {10, 15, 2}, 1e-9, "focal point");
    ExpectNear(v.up, {0, 1, 0}, 1e-12, "view up");
    double dop[3];
    camera->GetDirectionOfProjection(dop);
    ExpectNear({dop[0], dop[1], dop[2]}, {0, 0, -1}, 1e-12, "looking down");
    // Every corner of the box lies inside the view.
    for (int i = 0; i < 8; ++i) {
        // The same bit trick as Box picks each corner's coordinates. WorldToView maps a point into
        // view coordinates, where anything with |x| and |y| at most 1 is inside the viewport.
        double p[4] = {bounds[i & 1], bounds[2 + ((i >> 1) & 1)], bounds[4 + ((i >> 2) & 1)], 1};
        Renderer()->SetWorldPoint(p);
        Renderer()->WorldToView();
        double q[3];
        Renderer()->GetViewPoint(q);
        EXPECT_LE(std::abs(q[0]), 1.0) << i;
        EXPECT_LE(std::abs(q[1]), 1.0) << i;
    }

    const QImage image = view->grab().toImage();
    // A 20 x 20 square at the image centre must be fully covered by the mesh (400 lit pixels),
    // while the 5 x 5 top-left corner stays background.
    const QRect middle(image.width() / 2 - 10, image.height() / 2 - 10, 20, 20);
    EXPECT_EQ(NonBlackPixels(image, middle), 400);
    EXPECT_EQ(NonBlackPixels(image, QRect(0, 0, 5, 5)), 0);
    EXPECT_TRUE(errors.isEmpty());
}

// What the render window shows, as VTK reads it back, and as the screen shows it.
struct Frame {
    std::vector<unsigned char> pixels;
    QImage screen;
};

// GetPixelData reads the whole window, from (0, 0) to (size - 1, size - 1), from the front buffer
// (the 1 argument). The Qt grab is converted to RGB32 so that two screens compare by colour and
// not by storage format.
Frame FrameOf(TRenderView* view) {
    vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
    const int* size = window->GetSize();
    auto data = vtkSmartPointer<vtkUnsignedCharArray>::New();
    window->GetPixelData(0, 0, size[0] - 1, size[1] - 1, 1, data, 0);
    Frame f;
    f.pixels.assign(data->GetPointer(0), data->GetPointer(0) + data->GetNumberOfValues());
    f.screen = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return f;
}

// A mesh of triangles only is drawn without the triangle filter; the picture is
// the one the filter's triangles give, pixel for pixel.
TEST_F(Preview, TheSamePictureWithAndWithoutTheTriangleFilter) {
    // A relief is built from a 48 x 36 grey pattern. Each grey level is (x * 37 + y * 91 + x * y)
    // % 256; for example, (1, 1) gives 129.
    TReliefParams params;
    params.tamanho = 80;
    params.zDim = 6;
    params.tk = 0.5;
    plat::TBitmap32 picture(48, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x) {
            const auto g = uint8_t((x * 37 + y * 91 + x * y) % 256);
            picture.SetPixel(x, y, plat::Color32(g, g, g));
        }
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
    } cases[] = {
        {"relief", BuildRelief(picture, params, false)},
        {"height field", Grid(150)},
        {"box", Box(-10, 5, 0, 30, 25, 4)},
    };
    for (const Case& k : cases) {
        Frame frames[2];
        // Each mesh is drawn twice, with the filter forced and then not. frames[0] holds the
        // filtered picture and frames[1] the direct one.
        for (const bool forced : {true, false}) {
            view->ForceTriangleFilter = forced;
            view->ShowPreview(k.mesh);
            // The mapper's input algorithm shows whether a vtkTriangleFilter was put between the
            // mesh and the mapper for this preview.
            vtkAlgorithm* source =
                Renderer()->GetActors()->GetLastActor()->GetMapper()->GetInputAlgorithm();
            EXPECT_EQ(source->IsA("vtkTriangleFilter") != 0, forced) << k.name;
            frames[forced ? 0 : 1] = FrameOf(view);
        }
        // Reset after the loop so that the remaining previews in this run use the default path.
        view->ForceTriangleFilter = false;
        const Frame &filtered = frames[0], &shared = frames[1];
        EXPECT_EQ(filtered.pixels.size(), shared.pixels.size()) << k.name;
        EXPECT_TRUE(filtered.pixels == shared.pixels) << k.name;
        EXPECT_TRUE(filtered.screen == shared.screen) << k.name;
        // Something to compare: a lit surface of many shades.
        std::set<QRgb> shades;
        for (int y = 0; y < shared.screen.height(); ++y)
            for (int x = 0; x < shared.screen.width(); ++x)
                shades.insert(shared.screen.pixel(x, y));
        // More than a tenth of the screen lit and at least three distinct colours rule out a match
        // between two blank or flat frames.
        EXPECT_GT(NonBlackPixels(shared.screen, shared.screen.rect()),
                  shared.screen.width() * shared.screen.height() / 10)
            << k.name;
        EXPECT_GE(shades.size(), 3u) << k.name;
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, NextPreviewStartsAgainFromTheFittedViewWithOneRenderer) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    // Held weakly, so it turns null once the view drops the renderer. This distinguishes replacing
    // the renderer from reusing it.
    vtkWeakPointer<vtkRenderer> first = Renderer();
    const CameraView start = ViewOf(Camera());

    Drag(surface, Centre(), Centre() + QPoint(60, 25));
    // Asserted rather than expected: if the drag did not move the camera, the reset check below
    // would prove nothing.
    ASSERT_FALSE(SameView(ViewOf(Camera()), start)) << "the drag did not turn the camera";
    ASSERT_EQ(first.GetPointer(), Renderer());

    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    EXPECT_EQ(view->GetRenderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    // The old renderer must be destroyed, not just removed, and the camera must be back at the
    // fitted view of the same box.
    EXPECT_EQ(first.GetPointer(), nullptr);
    const CameraView again = ViewOf(Camera());
    ExpectNear(again.position, start.position, 1e-9, "position");
    ExpectNear(again.focal, start.focal, 1e-9, "focal point");
    ExpectNear(again.up, start.up, 1e-12, "view up");

    // A different mesh is fitted on its own.
    Drag(surface, Centre(), Centre() - QPoint(30, 50));
    // The second box spans x 100..110, y 200..230 and z 0..5, so its fitted focal point is its
    // centre (105, 215, 2.5), independent of the earlier drag.
    view->ShowPreview(Box(100, 200, 0, 110, 230, 5));
    EXPECT_EQ(view->GetRenderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    ExpectNear(ViewOf(Camera()).focal, {105, 215, 2.5}, 1e-9, "focal point");
    ExpectNear(ViewOf(Camera()).up, {0, 1, 0}, 1e-12, "view up");
}

TEST_F(Preview, PreviousMeshLivesUntilTheNextPreviewStep) {
    // The mesh's only strong reference is dropped at the end of the inner scope, so whatever keeps
    // it alive afterwards belongs to the view.
    vtkWeakPointer<vtkPolyData> first;
    {
        auto mesh = Box(0, 0, 0, 10, 10, 2);
        first = mesh;
        view->ShowPreview(mesh);
    }
    // The pipeline holds the mesh the window released.
    ASSERT_NE(first.GetPointer(), nullptr);
    Drag(surface, Centre(), Centre() + QPoint(30, 10));
    // A pick leaves an outline in the renderer and the style remembers it.
    Mouse(surface, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Centre());
    // With the mouse over the mesh, 'p' makes the trackball style pick there.
    QTest::keyClick(surface, 'p');

    vtkWeakPointer<vtkRenderer> firstRenderer = Renderer();
    auto second = Box(0, 0, 0, 20, 10, 2);
    view->ShowPreview(second);
    // Both the first mesh and the renderer the pick was made in must be freed by the next preview,
    // even though the style took part in that pick.
    EXPECT_EQ(first.GetPointer(), nullptr);
    EXPECT_EQ(firstRenderer.GetPointer(), nullptr);

    // Picking again in the new renderer and over nothing must not touch the old one.
    Drag(surface, Centre(), Centre() + QPoint(5, 5));
    QTest::keyClick(surface, 'p');
    // Position (1, 1) is over background, so this pick hits nothing.
    Mouse(surface, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(1, 1));
    QTest::keyClick(surface, 'p');
    view->ShowPreview(Box(0, 0, 0, 5, 5, 1));
    EXPECT_EQ(view->GetRenderWindow()->GetRenderers()->GetNumberOfItems(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, EndingCharactersAreDroppedAndOthersReachTheStyle) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    // ExitEvent is watched as well, to show that the ending keys never reach the interactor in any
    // form.
    Watch({vtkCommand::CharEvent, vtkCommand::ExitEvent});
    const CameraView start = ViewOf(Camera());

    // q and e in both cases, plus shifted Q, are the characters VTK's styles treat as exit. None
    // may produce an event, move the camera or hide the view.
    for (char c : {'q', 'e', 'Q', 'E'})
        QTest::keyClick(surface, c);
    QTest::keyClick(surface, 'Q', Qt::ShiftModifier);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(SameView(ViewOf(Camera()), start));
    EXPECT_TRUE(view->isVisible());

    auto* style = vtkInteractorStyleSwitch::SafeDownCast(Interactor()->GetInteractorStyle());
    // 'j' switches the style switch to the joystick camera, and shifted 'T' switches it back to
    // the trackball. Both must arrive as CharEvents, which is why seen holds exactly two entries.
    QTest::keyClick(surface, 'j');
    EXPECT_TRUE(vtkInteractorStyleJoystickCamera::SafeDownCast(style->GetCurrentStyle()));
    QTest::keyClick(surface, 'T', Qt::ShiftModifier);
    EXPECT_TRUE(vtkInteractorStyleTrackballCamera::SafeDownCast(style->GetCurrentStyle()));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, 'j');
    EXPECT_EQ(seen[1].key, 'T');
    EXPECT_EQ(seen[1].shift, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, MousePressTakesTheFocusSoKeysReachTheInteractor) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    // The focus is put elsewhere first, so that only the mouse press can give it to the view.
    form->btAbrirImagem->setFocus();
    ASSERT_FALSE(view->hasFocus());
    Watch({vtkCommand::KeyPressEvent, vtkCommand::CharEvent, vtkCommand::KeyReleaseEvent});

    Mouse(surface, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, Centre());
    Mouse(surface, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, Centre());
    EXPECT_TRUE(view->hasFocus());

    // A null widget makes QTest send the key to whichever widget has the focus. The three events
    // must then arrive in the order press, character, release.
    QTest::keyClick(static_cast<QWidget*>(nullptr), 'w');
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].event, vtkCommand::KeyPressEvent);
    EXPECT_EQ(seen[1].event, vtkCommand::CharEvent);
    EXPECT_EQ(seen[1].key, 'w');
    EXPECT_EQ(seen[2].event, vtkCommand::KeyReleaseEvent);
}

TEST_F(Preview, TimersOfTheInteractorKeepTicking) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    Watch({vtkCommand::TimerEvent});
    // The joystick moves the camera on a timer for as long as the button is held.
    QTest::keyClick(surface, 'j');
    const CameraView start = ViewOf(Camera());
    Mouse(surface, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
          Centre() + QPoint(80, 0));
    // Waits up to QTest's default timeout for at least two timer ticks while the button stays
    // down. No press or move is sent in between, so the camera can only move through those ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }));
    Mouse(surface, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton,
          Centre() + QPoint(80, 0));
    EXPECT_GE(seen.size(), 2u);
    EXPECT_FALSE(SameView(ViewOf(Camera()), start));
}

// The modifiers held during a drag, as the flags the interactor receives.
struct ModifierCase {
    const char* name;
    Qt::KeyboardModifiers held;
    int flags;
};

void PrintTo(const ModifierCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewModifiers : public PreviewTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(PreviewModifiers, ReachTheInteractorAsShiftAndCtrlOnly) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    Watch({vtkCommand::LeftButtonPressEvent, vtkCommand::MouseMoveEvent,
           vtkCommand::LeftButtonReleaseEvent});
    Drag(surface, Centre(), Centre() + QPoint(20, 10), Qt::LeftButton, GetParam().held);
    // Drag sends four mouse events: the press, two moves and the release.
    ASSERT_EQ(seen.size(), 4u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.shift * 4 + s.ctrl * 8, GetParam().flags) << s.event;
        EXPECT_EQ(s.alt, 0) << s.event;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drag, PreviewModifiers,
    ::testing::Values(ModifierCase{"None", Qt::NoModifier, 0},
                      ModifierCase{"Shift", Qt::ShiftModifier, 4},
                      ModifierCase{"Ctrl", Qt::ControlModifier, 8},
                      ModifierCase{"ShiftCtrl", Qt::ShiftModifier | Qt::ControlModifier, 12},
                      ModifierCase{"AltAlone", Qt::AltModifier, 0},
                      ModifierCase{"AltShift", Qt::AltModifier | Qt::ShiftModifier, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preview, ButtonsTurnPanAndZoomButTheWheelAndOtherButtonsDoNothing) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    Watch({vtkCommand::MouseWheelForwardEvent, vtkCommand::MouseWheelBackwardEvent,
           vtkCommand::LeftButtonPressEvent, vtkCommand::RightButtonPressEvent,
           vtkCommand::MiddleButtonPressEvent, vtkCommand::FourthButtonPressEvent,
           vtkCommand::FifthButtonPressEvent});
    const CameraView start = ViewOf(Camera());

    // One notch forward and two back. Both wheel directions are watched and must produce no event.
    Wheel(surface, 120);
    Wheel(surface, -240);
    // Back and forward correspond to no watched button event and must leave the camera as it was.
    Drag(surface, Centre(), Centre() + QPoint(50, 30), Qt::BackButton);
    Drag(surface, Centre(), Centre() + QPoint(50, 30), Qt::ForwardButton);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(SameView(ViewOf(Camera()), start));

    // Right zooms, middle pans, as the trackball camera does.
    Drag(surface, Centre(), Centre() + QPoint(0, 40), Qt::RightButton);
    const CameraView zoomed = ViewOf(Camera());
    EXPECT_FALSE(SameView(zoomed, start));
    Drag(surface, Centre(), Centre() + QPoint(40, 0), Qt::MiddleButton);
    EXPECT_FALSE(SameView(ViewOf(Camera()), zoomed));
    // The left press never occurs in this test, so only the right and middle presses are recorded,
    // in that order.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].event, vtkCommand::RightButtonPressEvent);
    EXPECT_EQ(seen[1].event, vtkCommand::MiddleButtonPressEvent);
}

TEST_F(Preview, ResizingTheWindowResizesTheRenderWindowAndRedraws) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    const QSize before = view->size();
    form->resize(form->width() + 120, form->height() + 80);
    const double ratio = view->devicePixelRatioF();
    // Once the resize has reached the view, the render window follows.
    (void)QTest::qWaitFor([&] {
        const int* now = view->GetRenderWindow()->GetSize();
        return view->size() != before && now[0] == int(view->width() * ratio) &&
               now[1] == int(view->height() * ratio);
    });
    const int* size = view->GetRenderWindow()->GetSize();
    EXPECT_EQ(size[0], int(view->width() * ratio));
    EXPECT_EQ(size[1], int(view->height() * ratio));
    const QImage image = view->grab().toImage();
    // The grab is in device pixels, so its size is the view size times the ratio. The lit centre
    // square shows the view drew again after the resize.
    EXPECT_EQ(image.size(), view->size() * ratio);
    EXPECT_GT(NonBlackPixels(image, QRect(image.width() / 2 - 5, image.height() / 2 - 5, 10, 10)),
              0);
}

// A failure raised while painting or resizing is dropped without a word.
TEST_F(Preview, FailuresWhilePaintingOrResizingAreIgnored) {
    view->ShowPreview(Box(0, 0, 0, 40, 20, 3));
    // The flag is read on every call. It is cleared at the end so that renders during teardown do
    // not throw.
    bool armed = true;
    auto thrower = vtkSmartPointer<vtkCallbackCommand>::New();
    thrower->SetClientData(&armed);
    thrower->SetCallback([](vtkObject*, unsigned long, void* on, void*) {
        if (*static_cast<bool*>(on)) throw std::runtime_error("render failed");
    });
    Interactor()->AddObserver(vtkCommand::RenderEvent, thrower);
    Interactor()->AddObserver(vtkCommand::WindowResizeEvent, thrower);
    // Exceptions are thrown from render and resize events on the interactor and from every change
    // to the window. The resize, grab and repaint below trigger all of these, yet the errors list
    // must stay empty and the form must stay visible.
    view->GetRenderWindow()->AddObserver(vtkCommand::ModifiedEvent, thrower);

    const QSize before = view->size();
    form->resize(form->width() - 60, form->height() - 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->size() != before; }));
    (void)view->grab();
    surface->repaint();
    ASSERT_TRUE(WaitForQueuedEvents());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(form->isVisible());
    armed = false;
}

TEST_F(Preview, TwentyLargePreviewsKeepTheMemorySteady) {
    // GetActualMemorySize reports kibibytes; the value is turned into bytes for comparison with
    // the resident size.
    const long meshBytes = long(Grid(500)->GetActualMemorySize()) * 1024;
    vtkSmartPointer<vtkPolyData> mesh;
    // The allocator's heap breathes from one step to the next: compare peaks.
    long firstPeak = 0, lastPeak = 0;
    for (int i = 1; i <= 20; ++i) {
        // As a generation does: a new mesh replaces the previous one.
        mesh = Grid(500);
        view->ShowPreview(mesh);
        QApplication::processEvents();
        // Steps 1 to 5 set the early peak and steps 16 to 20 the late one. Steps 6 to 15 only run
        // the allocation cycle.
        long& peak = i <= 5 ? firstPeak : lastPeak;
        // Freed memory the allocator still caches is no growth: hand it back
        // first, so that how busy the machine is does not decide the figure.
        if (i <= 5 || i > 15) {
            malloc_trim(0);
            peak = std::max(peak, ResidentBytes());
        }
    }
    // A growth under two meshes allows for one mesh still in flight, but a leak of one mesh per
    // step would exceed it within a few steps.
    EXPECT_LT(lastPeak - firstPeak, 2 * meshBytes)
        << "grew " << (lastPeak - firstPeak) / 1024 << " KiB; one mesh is " << meshBytes / 1024
        << " KiB";
    EXPECT_EQ(view->GetRenderWindow()->GetRenderers()->GetNumberOfItems(), 1);
}

// The view on its own: its teardown lets go of the render window and the last pipeline.
TEST(PreviewTeardown, ReleasesTheRenderWindowAndTheLastPipeline) {
    vtkWeakPointer<vtkPolyData> mesh;
    vtkWeakPointer<vtkGenericOpenGLRenderWindow> window;
    vtkWeakPointer<vtkRenderWindowInteractor> interactor;
    {
        // The view is a child of top, so leaving the scope destroys it along with top.
        QWidget top;
        top.resize(300, 200);
        auto* view = new TRenderView(&top);
        view->setGeometry(0, 0, 300, 200);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        auto box = Box(0, 0, 0, 1, 1, 1);
        mesh = box;
        view->ShowPreview(box);
        // The test drops its own reference, so afterwards only the view's pipeline keeps the mesh
        // alive.
        box = nullptr;
        window = view->GetRenderWindow();
        interactor = window->GetInteractor();
        ASSERT_NE(mesh.GetPointer(), nullptr);
        const QImage image = view->grab().toImage();
        // The 20 x 20 square around the centre of the 300 x 200 widget must show the box.
        EXPECT_GT(NonBlackPixels(image, QRect(140, 90, 20, 20)), 0);
    }
    // All three weak pointers turn null only if destroying the view released the mesh, the window
    // and the interactor.
    EXPECT_EQ(mesh.GetPointer(), nullptr);
    EXPECT_EQ(window.GetPointer(), nullptr);
    EXPECT_EQ(interactor.GetPointer(), nullptr);
}

TEST(PreviewTeardown, ViewNeverShownIsTornDownQuietly) {
    vtkWeakPointer<vtkPolyData> mesh;
    {
        // Never shown or exposed, so the preview has no visible surface to draw on. Destroying the
        // view must still release the mesh.
        TRenderView view;
        auto box = Box(0, 0, 0, 1, 1, 1);
        mesh = box;
        view.ShowPreview(box);
    }
    EXPECT_EQ(mesh.GetPointer(), nullptr);
}

} // namespace
