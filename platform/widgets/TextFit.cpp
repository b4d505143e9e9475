#include "widgets/TextFit.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>

#include <algorithm>

namespace plat {

namespace {

// The font a fitted button had before its first change.
const char* const LayoutFontProperty = "plat_layoutFont";
// No text is shrunk below this.
constexpr qreal SmallestPoints = 6;

bool holds(const QLayout& layout, const QWidget& widget) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &widget) return true;
        if (item->layout() && holds(*item->layout(), widget)) return true;
    }
    return false;
}

// A layout decides the size of the widgets it holds.
bool inLayout(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    return parent && parent->layout() && holds(*parent->layout(), widget);
}

void setFontIfOther(QPushButton& button, const QFont& font) {
    if (button.font() != font || button.font().resolve() != font.resolve()) button.setFont(font);
}

// Controls of root's own window (not of dialogs it owns).
template <typename T> QList<T*> ownControls(QWidget& root) {
    QList<T*> controls;
    for (T* control : root.findChildren<T*>())
        if (control->window() == root.window()) controls << control;
    return controls;
}

} // namespace

// Refits a label once it has taken its new font or style: a label measures
// its text anew only after it has handled the change itself, so the change is
// handed to it here, once, and then the label is fitted.
class LabelWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::FontChange && type != QEvent::StyleChange) return false;
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label) return false;
        static_cast<QObject*>(label)->event(event);
        AutoSize(*label);
        return true;
    }
};

bool AutoSizes(const QLabel& label) {
    return !label.isWindow() && label.pixmap(Qt::ReturnByValue).isNull() &&
           label.picture(Qt::ReturnByValue).isNull() && !label.movie() && !label.wordWrap() &&
           label.minimumSize() != label.maximumSize() && !inLayout(label);
}

void AutoSize(QLabel& label) {
    if (!AutoSizes(label)) return;
    const QSize size = label.sizeHint();
    const QRect now = label.geometry();
    const Qt::Alignment alignment =
        QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    // Right-aligned text keeps its right edge; any other keeps its left edge.
    const int left = (alignment & Qt::AlignRight) ? now.x() + now.width() - size.width() : now.x();
    const QRect fitted(QPoint(left, now.y()), size);
    if (fitted != now) label.setGeometry(fitted);
}

int ButtonWidthNeeded(const QPushButton& button, const QFont& font) {
    QStyleOptionButton opt;
    opt.initFrom(&button);
    opt.text = button.text();
    opt.icon = button.icon();
    opt.iconSize = button.iconSize();
    if (button.isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (button.autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (button.isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    const QSize text = QFontMetrics(font).size(Qt::TextShowMnemonic, button.text());
    // An icon stands before the text with a gap that Qt's styles fix at 4 px.
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    // A probe wide enough leaves out the style's own minimum width.
    const int probe = 1000;
    const QSize around = button.style()->sizeFromContents(
        QStyle::CT_PushButton, &opt,
        QSize(probe, std::max(text.height(), icon > 0 ? button.iconSize().height() : 0)), &button);
    return icon + text.width() + around.width() - probe;
}

bool FixedSize(const QPushButton& button) {
    return !button.isWindow() && !inLayout(button);
}

void FitFont(QPushButton& button) {
    if (!FixedSize(button)) return;
    const QVariant stored = button.property(LayoutFontProperty);
    const QFont layoutFont = stored.isValid() ? stored.value<QFont>() : button.font();
    const int room = button.width();
    if (ButtonWidthNeeded(button, layoutFont) <= room) {
        if (stored.isValid()) {
            setFontIfOther(button, layoutFont);
            button.setProperty(LayoutFontProperty, QVariant());
        }
        return;
    }
    if (!stored.isValid()) button.setProperty(LayoutFontProperty, QVariant::fromValue(layoutFont));

    // The same family's condensed face keeps the size and weight of the
    // layout's font; only then does the text get smaller, a point at a time.
    QFont font = layoutFont;
    font.setStretch(QFont::SemiCondensed);
    const bool inPoints = font.pointSizeF() > 0;
    qreal size = inPoints ? font.pointSizeF() : font.pixelSize();
    const qreal smallest = inPoints ? SmallestPoints : SmallestPoints * 4 / 3;
    while (ButtonWidthNeeded(button, font) > room && size - 1 >= smallest) {
        size -= 1;
        if (inPoints)
            font.setPointSizeF(size);
        else
            font.setPixelSize(int(size));
    }
    setFontIfOther(button, font);
}

void FitTexts(QWidget& root) {
    LabelWatcher* watcher = root.findChild<LabelWatcher*>(QString(), Qt::FindDirectChildrenOnly);
    if (!watcher) watcher = new LabelWatcher(&root);
    for (QLabel* label : ownControls<QLabel>(root)) {
        if (!AutoSizes(*label)) continue;
        label->removeEventFilter(watcher);
        label->installEventFilter(watcher);
        AutoSize(*label);
    }
    for (QPushButton* button : ownControls<QPushButton>(root))
        FitFont(*button);
}

} // namespace plat

#include "TextFit.moc"
