#include "RenderView.h"

TRenderView::TRenderView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::ClickFocus);
}

void TRenderView::ShowPreview(vtkPolyData*) {}
