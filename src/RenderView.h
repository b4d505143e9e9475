#pragma once
// The 3D view of page "3D - STL": black and deaf to input until the first relief
// is shown; then VTK renders into it and its trackball camera follows the mouse.

#include <QWidget>

#include <vtkSmartPointer.h>

class QKeyEvent;
class QMouseEvent;
class QVTKInteractor;
class vtkActor;
class vtkDataSetMapper;
class vtkGenericOpenGLRenderWindow;
class vtkPolyData;
class vtkRenderer;
class vtkTriangleFilter;

class TRenderSurface;
class TPreviewStyle;

class TRenderView : public QWidget {
    Q_OBJECT
public:
    explicit TRenderView(QWidget* parent = nullptr);
    ~TRenderView() override;

    // The preview step of a generation: shows mesh in place of the previous one
    // and renders it before returning.
    void ShowPreview(vtkPolyData* mesh);

    // The render window, made together with its interactor on the first call.
    vtkGenericOpenGLRenderWindow* GetRenderWindow();
    bool HasRenderWindow() const { return RenderWindow != nullptr; }

    // Passes even a mesh of triangles only through the triangle filter, as
    // every mesh once was, to compare the two ways.
    bool ForceTriangleFilter = false;

protected:
    bool event(QEvent* e) override;

private:
    friend class TRenderSurface;

    // Input as it reaches the interactor once the render window exists.
    void KeyDown(const QKeyEvent& e);
    void KeyUp(const QKeyEvent& e);
    void MouseDown(const QMouseEvent& e);
    void MouseUp(const QMouseEvent& e);
    void MouseMove(const QMouseEvent& e);
    void SetKeyInformation(const QKeyEvent& e, char code);
    void SetMouseInformation(const QMouseEvent& e);
    // Renders the scene at once and shows it before returning.
    void Refresh();

    // Where VTK draws; hidden until the render window exists.
    TRenderSurface* Surface = nullptr;

    vtkSmartPointer<vtkGenericOpenGLRenderWindow> RenderWindow;
    vtkSmartPointer<QVTKInteractor> Interactor;
    vtkSmartPointer<TPreviewStyle> Style;

    // The preview pipeline of the newest generation: the triangle filter, or
    // the mesh when it is drawn as it is.
    vtkSmartPointer<vtkTriangleFilter> triangleTrans;
    vtkSmartPointer<vtkPolyData> shownMesh;
    vtkSmartPointer<vtkDataSetMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkRenderer> render;
};
