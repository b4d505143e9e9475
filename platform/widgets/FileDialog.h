#pragma once
// File dialogs driven by a filter text of the form
// "Description|*.a;*.b|Other|*.c": pairs of a shown entry and its patterns.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace plat {

class TFileDialog {
public:
    enum class Kind { Open, Save };
    explicit TFileDialog(Kind kind) : kind_(kind) {}
    virtual ~TFileDialog() = default;

    QString Filter;
    QString FileName;

    // Shows the dialog modally; true when the user confirms a file.
    bool Execute(QWidget* parent);

    // The filter as Qt's name filters, one "Entry (patterns)" per pair; an
    // entry that already shows its patterns is kept as written.
    QStringList NameFilters() const;
    Kind DialogKind() const { return kind_; }

    // Replaces the dialog for every Execute (tests answer it here).
    static std::function<bool(TFileDialog& dialog)> ExecuteHook;

protected:
    virtual bool Run(QWidget* parent);

private:
    Kind kind_;
};

} // namespace plat
