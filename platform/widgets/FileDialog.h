#pragma once
// File dialogs driven by a filter text of the form
// "Description|*.a;*.b|Other|*.c": pairs of a shown entry and its patterns.

#include "bitmap/Bitmap32.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace plat {

// One pair of the filter: the entry as the user reads it, and the patterns
// (";"-separated in the filter) that choose the files it lists.
struct TFilterEntry {
    QString Caption;
    QStringList Patterns;
};

class TFileDialog {
public:
    enum class Kind { Open, Save };
    explicit TFileDialog(Kind kind) : kind_(kind) {}
    virtual ~TFileDialog() = default;

    QString Filter;
    QString FileName;

    // Reads a picture for the preview pane beside the file list; without it
    // the dialog shows no preview. A picture it cannot read shows nothing.
    std::function<void(TBitmap32& target, const std::string& path)> PreviewLoader;

    // Shows the dialog modally; true when the user confirms a file. A save
    // dialog never asks about replacing a file: the caller does, about the
    // name it writes.
    bool Execute(QWidget* parent);

    QList<TFilterEntry> FilterEntries() const;
    // The entries exactly as written in the filter, the first one chosen.
    QStringList NameFilters() const;
    Kind DialogKind() const { return kind_; }

    // Replaces the dialog for every Execute (tests answer it here).
    static std::function<bool(TFileDialog& dialog)> ExecuteHook;

    // Whether a file name matches one of the patterns (letter case ignored).
    static bool Matches(const QString& fileName, const QStringList& patterns);

protected:
    virtual bool Run(QWidget* parent);

private:
    Kind kind_;
};

} // namespace plat
