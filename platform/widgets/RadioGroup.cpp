/*
 * A group box of radio buttons built from captions and laid out in columns. Each button's group id
 * is its item index, so the toggle signal maps straight to itemIndex_. SetItems only relabels when
 * the count is unchanged; otherwise rebuild deletes and recreates every button and restores the
 * stored index.
 */
#include "widgets/RadioGroup.h"

#include "widgets/Application.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace plat {

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), group_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(6, 2, 6, 2);
    layout_->setSpacing(2);
    // Toggling covers the mouse and the arrow keys alike.
    connect(group_, &QButtonGroup::idToggled, this, Guarded([this](int id, bool checked) {
                // Unchecking, and checking the stored index again, are ignored. Because
                // SetItemIndex stores the index before it checks the button, setting the index
                // from code never fires OnClick.
                if (!checked || id == itemIndex_) return;
                itemIndex_ = id;
                if (OnClick) OnClick();
            }));
}

QRadioButton* TRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}

void TRadioGroup::SetItems(const QStringList& items) {
    // With the same count, the buttons and their checked state are kept.
    if (items.size() == items_.size()) {
        items_ = items;
        for (int i = 0; i < items_.size(); ++i)
            Button(i)->setText(items_[i]);
        return;
    }
    items_ = items;
    rebuild();
}

// An index given before the items is kept for them.
void TRadioGroup::SetItemIndex(int index) {
    // Negative indexes become -1, which checks no button. An index beyond the items is kept and
    // checked by a later rebuild.
    itemIndex_ = std::max(-1, index);
    if (QRadioButton* b = Button(itemIndex_)) b->setChecked(true);
}

void TRadioGroup::SetColumns(int columns) {
    columns_ = std::max(1, columns);
    rebuild();
}

void TRadioGroup::rebuild() {
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    // Rows are rounded up: 5 items in 2 columns give 3 rows, with items 0 to 2 in the first column
    // and 3 and 4 in the second.
    const int rows = (int(items_.size()) + columns_ - 1) / columns_;
    for (int i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(items_[i], this);
        button->setObjectName(objectName() + QStringLiteral("_item%1").arg(i));
        group_->addButton(button, i);
        // Filled column by column, as a radio group with several columns is.
        layout_->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    if (QRadioButton* b = Button(itemIndex_)) b->setChecked(true);
}

} // namespace plat
