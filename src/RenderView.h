#pragma once
// The 3D view of page "3D - STL": black until the first relief is shown.

#include <QWidget>

class vtkPolyData;

class TRenderView : public QWidget {
    Q_OBJECT
public:
    explicit TRenderView(QWidget* parent = nullptr);

    // The preview step of a generation: shows mesh in place of the previous one.
    void ShowPreview(vtkPolyData* mesh);
};
