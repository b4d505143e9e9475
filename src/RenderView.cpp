#include "RenderView.h"
#include "SharedTriangles.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <QVTKInteractor.h>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkDataSetMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleJoystickActor.h>
#include <vtkInteractorStyleJoystickCamera.h>
#include <vtkInteractorStyleMultiTouchCamera.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkInteractorStyleTrackballActor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTriangleFilter.h>

// VTK's style switch, able to let go of a renderer that is about to be released.
// Its styles hold the renderer they last worked in (keeping the old pipeline and
// mesh alive), and after a pick ("p") the one that drew the outline keeps it
// without a reference and would touch it again on the next pick.
class TPreviewStyle : public vtkInteractorStyleSwitch {
public:
    static TPreviewStyle* New();
    vtkTypeMacro(TPreviewStyle, vtkInteractorStyleSwitch);

    void ForgetRenderer() {
        vtkInteractorStyle* styles[] = {this,           JoystickActor,   JoystickCamera,
                                        TrackballActor, TrackballCamera, MultiTouchCamera};
        for (vtkInteractorStyle* style : styles) {
            style->HighlightProp3D(nullptr);
            style->vtkInteractorStyle::SetCurrentRenderer(nullptr);
        }
    }
};
vtkStandardNewMacro(TPreviewStyle);

// The surface VTK draws on. Its input goes to the view's own handlers, never to
// the stock adapter, which would pass on the wheel, Alt and the keys that end
// the program; a failure while painting or resizing is dropped.
class TRenderSurface : public QVTKOpenGLNativeWidget {
public:
    explicit TRenderSurface(TRenderView* view)
        : QVTKOpenGLNativeWidget(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr), view),
          view_(view) {
        setFocusPolicy(Qt::NoFocus);
        for (Qt::GestureType g : {Qt::PinchGesture, Qt::PanGesture, Qt::TapGesture,
                                  Qt::TapAndHoldGesture, Qt::SwipeGesture})
            ungrabGesture(g);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(e);
            // Tab still moves the focus on, as in every other control.
            if (IsFocusKey(*key)) break;
            view_->KeyDown(*key);
            return true;
        }
        case QEvent::KeyRelease:
            view_->KeyUp(*static_cast<QKeyEvent*>(e));
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            view_->MouseDown(*static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonRelease:
            view_->MouseUp(*static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseMove:
            view_->MouseMove(*static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            e->accept();
            return true;
        default:
            break;
        }
        return QOpenGLWidget::event(e);
    }

    void paintGL() override {
        try {
            QVTKOpenGLNativeWidget::paintGL();
        } catch (...) {
        }
    }

    void resizeEvent(QResizeEvent* e) override {
        try {
            QVTKOpenGLNativeWidget::resizeEvent(e);
        } catch (...) {
        }
    }

private:
    static bool IsFocusKey(const QKeyEvent& key) {
        return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
               !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }

    TRenderView* view_;
};

namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// The names VTK's styles know keys by.
const char* KeySym(const QKeyEvent& e) {
    static const struct {
        int key;
        const char* sym;
    } named[] = {
        {Qt::Key_Backspace, "BackSpace"}, {Qt::Key_Tab, "Tab"},
        {Qt::Key_Return, "Return"},       {Qt::Key_Enter, "Return"},
        {Qt::Key_Escape, "Escape"},       {Qt::Key_Space, "space"},
        {Qt::Key_Delete, "Delete"},       {Qt::Key_Insert, "Insert"},
        {Qt::Key_Home, "Home"},           {Qt::Key_End, "End"},
        {Qt::Key_PageUp, "Prior"},        {Qt::Key_PageDown, "Next"},
        {Qt::Key_Left, "Left"},           {Qt::Key_Up, "Up"},
        {Qt::Key_Right, "Right"},         {Qt::Key_Down, "Down"},
        {Qt::Key_Shift, "Shift_L"},       {Qt::Key_Control, "Control_L"},
        {Qt::Key_Alt, "Alt_L"},           {Qt::Key_Plus, "plus"},
        {Qt::Key_Minus, "minus"},
    };
    for (const auto& n : named)
        if (n.key == e.key()) return n.sym;
    static char one[2];
    const QString text = e.text();
    if (text.size() == 1 && text[0].isLetterOrNumber() && text[0].unicode() < 128) {
        one[0] = static_cast<char>(text[0].unicode());
        return one;
    }
    static const char* const function[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                           "F7", "F8", "F9", "F10", "F11", "F12"};
    if (e.key() >= Qt::Key_F1 && e.key() <= Qt::Key_F12) return function[e.key() - Qt::Key_F1];
    return "None";
}

// The characters that would make VTK's styles end the program.
bool EndsProgram(char c) {
    return c == 'E' || c == 'Q' || c == 'e' || c == 'q';
}

void IgnoreExit(vtkObject*, unsigned long, void*, void*) {}

} // namespace

TRenderView::TRenderView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::NoFocus);

    // Made now, hidden, so that the window is ready for OpenGL from the start.
    Surface = new TRenderSurface(this);
    Surface->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Surface);
}

TRenderView::~TRenderView() {
    if (!RenderWindow) return;
    try {
        // Frees the OpenGL objects while the surface's context can still be made current.
        Surface->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
        RenderWindow->SetInteractor(nullptr);
        Interactor = nullptr;
        Style = nullptr;
        RenderWindow->GetRenderers()->RemoveAllItems();
        RenderWindow = nullptr;
    } catch (...) {
    }
}

vtkGenericOpenGLRenderWindow* TRenderView::GetRenderWindow() {
    if (RenderWindow) return RenderWindow;

    RenderWindow = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    Interactor = vtkSmartPointer<QVTKInteractor>::New();
    Style = vtkSmartPointer<TPreviewStyle>::New();
    Interactor->SetInteractorStyle(Style);
    Interactor->SetRenderWindow(RenderWindow);
    // Without an observer the interactor would be asked to end the program.
    auto ignoreExit = vtkSmartPointer<vtkCallbackCommand>::New();
    ignoreExit->SetCallback(IgnoreExit);
    Interactor->AddObserver(vtkCommand::ExitEvent, ignoreExit);

    Surface->setRenderWindow(RenderWindow.Get());
    setFocusProxy(Surface);

    RenderWindow->SwapBuffersOn();
    Interactor->SetDesiredUpdateRate(10);
    const double ratio = devicePixelRatioF();
    Interactor->UpdateSize(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    Interactor->Initialize();
    // The style switch starts as a joystick; "T" turns it into a trackball.
    Interactor->SetKeyEventInformation(0, 0, 'T', 0, "T");
    Interactor->CharEvent();
    // Shown only now: a first paint with the interactor still disabled would
    // leave the surface showing nothing until the next render.
    Surface->show();
    return RenderWindow;
}

void TRenderView::ShowPreview(vtkPolyData* mesh) {
    if (render) {
        Style->ForgetRenderer();
        RenderWindow->RemoveRenderer(render);
        render = nullptr;
        actor = nullptr;
        mapper = nullptr;
        triangleTrans = nullptr;
        shownMesh = nullptr;
    }
    mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    // A mesh of triangles only is drawn as it is: the filter would copy every
    // cell to give the same triangles. It stays held, as the filter held it.
    vtkSmartPointer<vtkPolyData> triangles = ForceTriangleFilter ? nullptr : SharedTriangles(mesh);
    if (triangles) {
        shownMesh = mesh;
        mapper->SetInputData(triangles);
    } else {
        triangleTrans = vtkSmartPointer<vtkTriangleFilter>::New();
        triangleTrans->SetInputData(mesh);
        triangleTrans->Update();
        mapper->SetInputConnection(triangleTrans->GetOutputPort());
    }

    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);

    render = vtkSmartPointer<vtkRenderer>::New();
    render->AddActor(actor);
    render->SetBackground(0, 0, 0);

    GetRenderWindow()->AddRenderer(render);
    Refresh();
}

void TRenderView::Refresh() {
    Interactor->Render();
    Surface->repaint();
}

bool TRenderView::event(QEvent* e) {
    // Until the render window exists the view takes input and does nothing with it.
    if (!RenderWindow && IsInput(e->type())) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TRenderView::SetKeyInformation(const QKeyEvent& e, char code) {
    Interactor->SetKeyEventInformation((e.modifiers() & Qt::ControlModifier) ? 1 : 0,
                                       (e.modifiers() & Qt::ShiftModifier) ? 1 : 0, code, 0,
                                       KeySym(e));
    Interactor->SetAltKey(0);
}

void TRenderView::KeyDown(const QKeyEvent& e) {
    const QString text = e.text();
    const char code =
        (text.size() == 1 && text[0].unicode() < 128) ? static_cast<char>(text[0].unicode()) : 0;
    SetKeyInformation(e, code);
    Interactor->KeyPressEvent();
    // The characters the key typed follow the key itself.
    for (QChar c : text) {
        if (c.unicode() > 0xFF) continue;
        const char ch = static_cast<char>(c.unicode());
        if (EndsProgram(ch)) continue;
        SetKeyInformation(e, ch);
        Interactor->CharEvent();
    }
}

void TRenderView::KeyUp(const QKeyEvent& e) {
    // A held key repeats its press and its characters, not its release.
    if (e.isAutoRepeat()) return;
    const QString text = e.text();
    const char code =
        (text.size() == 1 && text[0].unicode() < 128) ? static_cast<char>(text[0].unicode()) : 0;
    SetKeyInformation(e, code);
    Interactor->KeyReleaseEvent();
}

void TRenderView::SetMouseInformation(const QMouseEvent& e) {
    const double ratio = Surface->devicePixelRatioF();
    // Shift and Ctrl travel with the mouse; Alt and the buttons held do not.
    Interactor->SetEventInformationFlipY(
        static_cast<int>(e.x() * ratio), static_cast<int>(e.y() * ratio),
        (e.modifiers() & Qt::ControlModifier) ? 1 : 0, (e.modifiers() & Qt::ShiftModifier) ? 1 : 0);
    Interactor->SetAltKey(0);
}

void TRenderView::MouseDown(const QMouseEvent& e) {
    const Qt::MouseButton button = e.button();
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) return;
    Surface->setFocus(Qt::MouseFocusReason);
    SetMouseInformation(e);
    if (button == Qt::LeftButton)
        Interactor->LeftButtonPressEvent();
    else if (button == Qt::RightButton)
        Interactor->RightButtonPressEvent();
    else
        Interactor->MiddleButtonPressEvent();
}

void TRenderView::MouseUp(const QMouseEvent& e) {
    const Qt::MouseButton button = e.button();
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) return;
    SetMouseInformation(e);
    if (button == Qt::LeftButton)
        Interactor->LeftButtonReleaseEvent();
    else if (button == Qt::RightButton)
        Interactor->RightButtonReleaseEvent();
    else
        Interactor->MiddleButtonReleaseEvent();
}

void TRenderView::MouseMove(const QMouseEvent& e) {
    SetMouseInformation(e);
    Interactor->MouseMoveEvent();
}
