#pragma once
// A captioned group of radio items laid out in columns, read by index.

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace plat {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ Items WRITE SetItems)
    Q_PROPERTY(int itemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int columns READ Columns WRITE SetColumns)
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return items_; }
    // Replaces the item texts; the chosen index stays when it still exists.
    void SetItems(const QStringList& items);
    int ItemIndex() const { return itemIndex_ < items_.size() ? itemIndex_ : -1; }
    // Choosing by code runs no handler.
    void SetItemIndex(int index);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    QRadioButton* Button(int index) const;

    // The setters the layout compiler calls.
    void setItems(const QStringList& items) { SetItems(items); }
    void setItemIndex(int index) { SetItemIndex(index); }
    void setColumns(int columns) { SetColumns(columns); }

    // Runs when the user picks another item.
    std::function<void()> OnClick;

private:
    void rebuild();
    QStringList items_;
    int itemIndex_ = -1;
    int columns_ = 1;
    QButtonGroup* group_;
    QGridLayout* layout_;
};

} // namespace plat
