#include "widgets/FileDialog.h"

#include "widgets/Application.h"
#include "widgets/LocalPath.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace plat {

std::function<bool(TFileDialog&)> TFileDialog::ExecuteHook;

namespace {

// Qt reads an entry's patterns from its parentheses, blank-separated, and
// takes an entry without any as a pattern itself; the entries here show
// their patterns ';'-separated or not at all. So the file list is filtered
// here, by the chosen entry's own patterns, and Qt's reading is switched off.
class PatternFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetPatterns(const QStringList& patterns) {
        patterns_ = patterns;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index)) return true;
        return TFileDialog::Matches(files->fileName(index), patterns_);
    }

private:
    QStringList patterns_;
};

constexpr int PreviewSide = TFileDialog::PreviewSide;

QImage PreviewOf(const TBitmap32& picture) {
    if (picture.Empty()) return {};
    // Shown opaque, as the picture view shows it.
    const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(),
                       picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
    QImage shown = image;
    if (image.width() > PreviewSide || image.height() > PreviewSide)
        shown =
            image.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return shown.copy();
}

using TAbandoned = std::shared_ptr<std::atomic<bool>>;

// Runs on a worker thread: the picture is freed here, only the small image
// goes back to the user-interface thread.
QImage ReadPreview(const TFileDialog::TPreviewLoader& loader, const std::string& path,
                   const TAbandoned& abandoned) {
    TLoadLimits limits;
    limits.MaxPixels = TFileDialog::PreviewMaxPixels;
    limits.MaxLibraryMemory = TFileDialog::PreviewLibraryMemory;
    limits.ShrinkTo = PreviewSide;
    limits.Abandoned = abandoned.get();
    TBitmap32 picture;
    try {
        loader(picture, path, limits);
    } catch (const std::exception&) {
        // Not a picture that can be read, or not within the limits: no preview.
        return {};
    }
    return PreviewOf(picture);
}

// Reads the highlighted file off the user-interface thread, one file at a
// time. While one is read, a new highlight tells it that it is abandoned
// (its picture is then dropped) and waits its turn; a later highlight takes
// that place, so highlights never pile up behind a slow file.
class TPreviewPane : public QObject {
public:
    TPreviewPane(QLabel* label, TFileDialog::TPreviewLoader loader)
        : QObject(label), label_(label), loader_(std::move(loader)) {
        connect(&watcher_, &QFutureWatcher<QImage>::finished, this,
                Guarded([this] { Finished(); }));
    }
    ~TPreviewPane() override {
        if (running_) running_->store(true);
    }

    void Show(const QString& path) {
        label_->clear();
        wanted_ = QFileInfo(path).isFile() ? path : QString();
        if (running_)
            running_->store(true);
        else
            StartWanted();
    }

private:
    void StartWanted() {
        if (wanted_.isEmpty()) return;
        running_ = std::make_shared<std::atomic<bool>>(false);
        watcher_.setFuture(QtConcurrent::run(ReadPreview, loader_,
                                             LocalPath(std::exchange(wanted_, {})), running_));
    }

    void Finished() {
        const bool abandoned = std::exchange(running_, nullptr)->load();
        const QImage image = watcher_.result();
        if (!abandoned && !image.isNull()) label_->setPixmap(QPixmap::fromImage(image));
        StartWanted();
    }

    QLabel* label_;
    TFileDialog::TPreviewLoader loader_;
    QFutureWatcher<QImage> watcher_;
    TAbandoned running_; // of the file being read, if any
    QString wanted_;     // the file highlighted since, if any
};

} // namespace

bool TFileDialog::Matches(const QString& fileName, const QStringList& patterns) {
    for (const QString& pattern : patterns) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch()) return true;
    }
    return false;
}

QList<TFilterEntry> TFileDialog::FilterEntries() const {
    QList<TFilterEntry> result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        result.push_back({parts[i], patterns});
    }
    return result;
}

QStringList TFileDialog::NameFilters() const {
    QStringList result;
    for (const TFilterEntry& e : FilterEntries())
        result << e.Caption;
    return result;
}

bool TFileDialog::Execute(QWidget* parent) {
    if (ExecuteHook) return ExecuteHook(*this);
    return Run(parent);
}

bool TFileDialog::Run(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind_ == Kind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The caller may write another name than the one chosen, so it asks itself.
    if (kind_ == Kind::Save) dialog.setOption(QFileDialog::DontConfirmOverwrite);

    auto* filter = new PatternFilter(&dialog);
    dialog.setProxyModel(filter);
    auto* files = qobject_cast<QFileSystemModel*>(filter->sourceModel());
    const QList<TFilterEntry> entries = FilterEntries();
    const auto useEntry = [&dialog, filter, files, entries](const QString& caption) {
        if (files) files->setNameFilters({});
        const int i = dialog.nameFilters().indexOf(caption);
        filter->SetPatterns(i >= 0 && i < entries.size() ? entries[i].Patterns : QStringList());
    };
    if (!entries.isEmpty()) {
        dialog.setNameFilters(NameFilters());
        dialog.selectNameFilter(entries.first().Caption);
        useEntry(entries.first().Caption);
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, Guarded(useEntry));

    if (PreviewLoader) {
        auto* preview = new QLabel(&dialog);
        preview->setObjectName(QStringLiteral("preview"));
        preview->setAlignment(Qt::AlignCenter);
        preview->setFixedSize(PreviewSide + 8, PreviewSide + 8);
        preview->setFrameShape(QFrame::StyledPanel);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        auto* pane = new TPreviewPane(preview, PreviewLoader);
        QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                         Guarded([pane](const QString& path) { pane->Show(path); }));
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

} // namespace plat
