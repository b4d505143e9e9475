#pragma once
// Translates one window's widget tree and keeps its language menu filled.
//
// Texts are found by object name and property: "<name>.Caption" (window
// title, label and button text, group box and menu title, action text, the
// tab text of a tab page), "<name>.Hint" (tool tip), "<name>.Text" (line edit
// text) and "<name>.Items[i]" (radio group items), in the section named after
// the window. The built-in texts are taken once, when the client is made, so
// the design language can always be brought back.

#include "lang/LangEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace plat {

class TLangEditor;

class TLangManClient : public QObject {
    Q_OBJECT
public:
    // Takes the window's built-in texts at once; make it before any translation.
    TLangManClient(QWidget* window, TLangManEngine& engine);
    ~TLangManClient() override;

    // The start-up: finds the language folder beside the executable (unless
    // the engine was given one), lists the languages, applies the default
    // one when listed and fills the menu.
    void Start();

    // Applies the engine's current language: its texts where it has them,
    // the built-in ones where an earlier language had put its own.
    void Apply();
    // Makes name current, applies it and refills the menu; false when not listed.
    bool SelectLanguage(const std::string& name);

    // The menu that lists the languages and the editor's two commands.
    void SetLanguageMenu(QMenu* menu);
    void FillMenu();

    // The editor's commands: "create" asks for the new language's name first.
    void CreateLanguage();
    void EditLanguage();

    // Every text of the window with a built-in text, then the lexicon's items.
    std::vector<TLangText> Texts() const;
    std::string Section() const { return section_; }

    // Captions of the menu's commands.
    static constexpr const char* CreateCaption = "Create language...";
    static constexpr const char* EditCaption = "Edit language...";

private:
    struct Binding {
        QPointer<QObject> object;
        std::string key;
        QString design;
        // What the last translation put there, while one is shown.
        QString applied;
        bool translated = false;
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    void capture(QObject* object, bool isRoot);
    void bind(QObject* object, const std::string& property, std::function<QString()> get,
              std::function<void(const QString&)> set);
    void runEditor(TLangEditor& editor);

    QPointer<QWidget> window_;
    TLangManEngine& engine_;
    std::string section_;
    std::vector<Binding> bindings_;
    QPointer<QMenu> menu_;
    std::vector<QPointer<QObject>> menuItems_;
};

} // namespace plat
