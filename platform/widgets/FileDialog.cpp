#include "widgets/FileDialog.h"

#include <QFileDialog>

namespace plat {

std::function<bool(TFileDialog&)> TFileDialog::ExecuteHook;

QStringList TFileDialog::NameFilters() const {
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString entry = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns, blank-separated, from the entry's last parentheses.
        if (entry.endsWith(QLatin1Char(')')) && entry.contains(QLatin1Char('(')))
            entry = entry.left(entry.lastIndexOf(QLatin1Char('('))).trimmed();
        result << entry + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

bool TFileDialog::Execute(QWidget* parent) {
    if (ExecuteHook) return ExecuteHook(*this);
    return Run(parent);
}

bool TFileDialog::Run(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind_ == Kind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

} // namespace plat
