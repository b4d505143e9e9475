#pragma once
// The picture view: shows a working bitmap on white, centred, shrunk to fit
// with its proportions when larger than the view, otherwise at scale 1, drawn
// nearest-neighbour and opaque (alpha is ignored).

#include "bitmap/Bitmap32.h"

#include <QWidget>

namespace plat {

class TImage32 : public QWidget {
    Q_OBJECT
public:
    explicit TImage32(QWidget* parent = nullptr);

    // The displayed picture; its change signal repaints the view.
    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }

    // Paints at once.
    void Repaint() { repaint(); }

    // Where the picture lands in the view, in widget pixels.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap32 bitmap_;
};

} // namespace plat
