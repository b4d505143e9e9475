#pragma once
// File dialogs driven by a filter text of the form
// "Description|*.a;*.b|Other|*.c": pairs of a shown entry and its patterns.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureLoader.h"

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

    // Reads a picture for the preview pane beside the file list, within the
    // limits it is given; without it the dialog shows no preview. It runs on a
    // worker thread, one picture at a time. A picture it cannot read shows nothing.
    using TPreviewLoader =
        std::function<void(TBitmap32& target, const std::string& path, const TLoadLimits& limits)>;
    TPreviewLoader PreviewLoader;

    // What one preview may take. A picture that declares more pixels shows no
    // preview (a JPEG is first decoded at a fraction of its size); the dialog
    // grows by at most PreviewMemory bytes for it.
    static constexpr int64_t PreviewMaxPixels = int64_t(1) << 24;
    static constexpr int64_t PreviewLibraryMemory = int64_t(64) << 20;
    static constexpr int64_t PreviewMemory = 4 * PreviewMaxPixels + PreviewLibraryMemory;
    // The pane's side: pictures are shown shrunk to it.
    static constexpr int PreviewSide = 200;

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
