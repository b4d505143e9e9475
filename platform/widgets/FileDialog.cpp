#include "widgets/FileDialog.h"

#include "widgets/Application.h"
#include "widgets/LocalPath.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <exception>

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

constexpr int PreviewSide = 200;

QPixmap PreviewOf(const TBitmap32& picture) {
    if (picture.Empty()) return {};
    // Shown opaque, as the picture view shows it.
    const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(),
                       picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
    QImage shown = image;
    if (image.width() > PreviewSide || image.height() > PreviewSide)
        shown =
            image.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(shown.copy());
}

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
        const auto loader = PreviewLoader;
        QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                         Guarded([preview, loader](const QString& path) {
                             preview->clear();
                             if (!QFileInfo(path).isFile()) return;
                             TBitmap32 picture;
                             try {
                                 loader(picture, LocalPath(path));
                             } catch (const std::exception&) {
                                 // Not a picture that can be read: the pane stays empty.
                                 return;
                             }
                             preview->setPixmap(PreviewOf(picture));
                         }));
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

} // namespace plat
