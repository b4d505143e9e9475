/*
 * Builds a table with one row per text, in the order of texts_: a read-only key, the read-only
 * built-in text, and an editable translation filled from the language given. Save asks the engine
 * for a plan from the trimmed name and the edited name, asks before a replacement when the plan
 * needs it, and applies every row's translation to a copy of the language through SetTranslations.
 * It then hands the copy to the engine. The static hooks stand in for the modal loop and both
 * questions.
 */
#include "lang/qt/LangEditor.h"

#include "widgets/Application.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace plat {

// Empty hooks mean the real dialogs are shown.
std::function<void(TLangEditor&)> TLangEditor::ExecuteHook;
std::function<bool(QString&)> TLangEditor::AskNameHook;
std::function<bool(const QString&)> TLangEditor::ConfirmHook;

namespace {
enum Column { KeyColumn, DesignColumn, TranslationColumn };
}

TLangEditor::TLangEditor(TLangManEngine& engine, std::vector<TLangText> texts, TLanguage language,
                         std::string editedName, QWidget* parent)
    : QDialog(parent), engine_(engine), texts_(std::move(texts)), language_(std::move(language)),
      editedName_(std::move(editedName)) {
    setWindowTitle(editedName_.empty() ? QStringLiteral("Create language")
                                       : QStringLiteral("Edit language"));
    resize(720, 520);

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(new QLabel(QStringLiteral("Language name:"), this));
    name_ = new QLineEdit(QString::fromStdString(language_.Name), this);
    name_->setObjectName(QStringLiteral("languageName"));
    nameRow->addWidget(name_, 1);
    layout->addLayout(nameRow);
    layout->addWidget(
        new QLabel(QStringLiteral("An empty translation keeps the built-in text."), this));

    // Row numbers equal indexes into texts_, which Row, Translation and Save rely on. Nothing here
    // enables sorting or adds rows.
    table_ = new QTableWidget(int(texts_.size()), 3, this);
    table_->setObjectName(QStringLiteral("translations"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Text"), QStringLiteral("Built-in text"), QStringLiteral("Translation")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(TranslationColumn, QHeaderView::Stretch);
    for (int row = 0; row < int(texts_.size()); ++row) {
        const TLangText& t = texts_[size_t(row)];
        // The key shows as "Section.Key", for example "TfrmMain.btnGerar.Caption".
        auto* key = new QTableWidgetItem(QString::fromStdString(t.Section + "." + t.Key));
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        auto* design = new QTableWidgetItem(QString::fromStdString(t.Design));
        design->setFlags(design->flags() & ~Qt::ItemIsEditable);
        // Find gives null for an absent or empty text, so such rows start empty.
        const std::string* translated = language_.Find(t.Section, t.Key);
        auto* translation =
            new QTableWidgetItem(translated ? QString::fromStdString(*translated) : QString());
        table_->setItem(row, KeyColumn, key);
        table_->setItem(row, DesignColumn, design);
        table_->setItem(row, TranslationColumn, translation);
    }
    table_->resizeColumnToContents(KeyColumn);
    table_->resizeColumnToContents(DesignColumn);
    layout->addWidget(table_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    save_ = buttons->button(QDialogButtonBox::Save);
    // The dialog closes only when Save reaches accept, because nothing connects the box's accepted
    // signal to accept.
    connect(save_, &QPushButton::clicked, this, Guarded([this] { Save(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TLangEditor::Execute() {
    // With a hook, the editor is shown without a modal loop and the hook drives it. Either way the
    // result is saved_.
    if (ExecuteHook) {
        show();
        ExecuteHook(*this);
        hide();
    } else {
        exec();
    }
    return saved_;
}

void TLangEditor::Save() {
    const std::string name = name_->text().trimmed().toStdString();
    const TLangManEngine::SavePlan plan = engine_.PlanSave(name, editedName_);
    // When the user declines, nothing is changed and the editor stays open.
    if (plan.NeedsConfirmation() &&
        !Confirm(this, QStringLiteral("\"%1\" already exists. Replace it?")
                           .arg(QString::fromStdString(plan.Replaces))))
        return;

    // Working on a copy keeps language_ as it was loaded if the engine throws, so a second Save
    // starts from the same data.
    TLanguage language = language_;
    language.Name = name;
    std::vector<std::string> translations;
    // Translations are collected in row order, which is the order of texts_, so SetTranslations
    // can pair them by index.
    for (int row = 0; row < table_->rowCount(); ++row)
        translations.push_back(Translation(row).toStdString());
    SetTranslations(language, texts_, translations);
    engine_.Save(language, plan);
    // saved_ and accept are reached only when engine_.Save returns without throwing.
    saved_ = true;
    accept();
}

// Linear search; the first matching text wins.
int TLangEditor::Row(const std::string& section, const std::string& key) const {
    for (size_t i = 0; i < texts_.size(); ++i)
        if (texts_[i].Section == section && texts_[i].Key == key) return int(i);
    return -1;
}

// row must be a valid row of the table.
void TLangEditor::SetTranslation(int row, const QString& text) {
    table_->item(row, TranslationColumn)->setText(text);
}

QString TLangEditor::Translation(int row) const {
    return table_->item(row, TranslationColumn)->text();
}

bool TLangEditor::AskName(QWidget* parent, QString& name) {
    if (AskNameHook) return AskNameHook(name);
    bool ok = false;
    name = QInputDialog::getText(parent, QStringLiteral("Create language"),
                                 QStringLiteral("Name of the new language:"), QLineEdit::Normal,
                                 QString(), &ok);
    return ok;
}

bool TLangEditor::Confirm(QWidget* parent, const QString& question) {
    if (ConfirmHook) return ConfirmHook(question);
    // No is the default button, so pressing Enter does not replace a language.
    return QMessageBox::question(parent, QStringLiteral("Replace language"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace plat
