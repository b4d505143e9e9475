#pragma once
// The translation editor: every translatable text beside its built-in text,
// with an editable translation, and the language's name. Saving writes the
// language file in the language folder and makes the language current.

#include "lang/LangEngine.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace plat {

class TLangEditor : public QDialog {
    Q_OBJECT
public:
    // editedName is the language being edited; empty when creating one.
    TLangEditor(TLangManEngine& engine, std::vector<TLangText> texts, TLanguage language,
                std::string editedName, QWidget* parent = nullptr);

    // Shows the editor modally; true when a language was saved.
    bool Execute();

    // Checks the name, asks before replacing another language or file, writes
    // the file and closes. Throws ELanguageError, leaving the editor open and
    // nothing written, when the name is refused or the file cannot be written.
    void Save();
    bool Saved() const { return saved_; }

    QLineEdit* NameEdit() const { return name_; }
    QTableWidget* Table() const { return table_; }
    QPushButton* SaveButton() const { return save_; }
    // The row of a text, or -1.
    int Row(const std::string& section, const std::string& key) const;
    void SetTranslation(int row, const QString& text);
    QString Translation(int row) const;

    // Asks for a new language's name; false when cancelled.
    static bool AskName(QWidget* parent, QString& name);
    // Asks a yes-or-no question; true for yes.
    static bool Confirm(QWidget* parent, const QString& question);

    // Replace the modal parts (tests answer them here). ExecuteHook runs with
    // the editor shown, in place of its own message loop.
    static std::function<void(TLangEditor& editor)> ExecuteHook;
    static std::function<bool(QString& name)> AskNameHook;
    static std::function<bool(const QString& question)> ConfirmHook;

private:
    TLangManEngine& engine_;
    std::vector<TLangText> texts_;
    TLanguage language_;
    std::string editedName_;
    bool saved_ = false;
    QLineEdit* name_;
    QTableWidget* table_;
    QPushButton* save_;
};

} // namespace plat
