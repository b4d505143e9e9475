/*
 * Paints the bitmap on a white background, centred. A picture larger than the view is shrunk to
 * fit with its proportions kept; a smaller one is shown at scale 1. A change to the bitmap
 * schedules a repaint, and PictureRect gives the target rectangle both to painting and to callers.
 */
#include "widgets/PictureView.h"

#include <QImage>
#include <QPainter>

namespace plat {

TImage32::TImage32(QWidget* parent) : QWidget(parent) {
    // Each paint fills the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    bitmap_.OnChange = [this] { update(); };
}

QRect TImage32::PictureRect() const {
    const int bw = bitmap_.Width(), bh = bitmap_.Height();
    if (bw <= 0 || bh <= 0) return {};
    double scale = 1.0;
    if (bw > width() || bh > height())
        scale = std::min(double(width()) / bw, double(height()) / bh);
    // A 400x100 picture in a 200x200 view has scale 0.5, which gives 200x50 at (0, 75). Sizes
    // round to nearest and are at least 1.
    const int w = std::max(1, int(bw * scale + 0.5)), h = std::max(1, int(bh * scale + 0.5));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void TImage32::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (bitmap_.Empty()) return;
    // RGB32 has our byte layout and ignores the alpha byte.
    QImage image(reinterpret_cast<const uchar*>(bitmap_.Bits()), bitmap_.Width(), bitmap_.Height(),
                 bitmap_.Width() * 4, QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(PictureRect(), image);
}

} // namespace plat
