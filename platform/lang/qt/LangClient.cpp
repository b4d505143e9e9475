/*
 * Walks a window's object tree once, when the client is made, recording a binding for each named
 * translatable property: its key, its design text, a getter and a setter. Apply asks the engine
 * for each key in the window's section and sets the translation, or restores the design text where
 * an earlier language had set its own. The language menu is rebuilt after each language change or
 * save, with exclusive checkable entries and the create and edit commands. Those commands open the
 * editor on Texts(): the bindings' texts followed by the engine's lexicon texts.
 */
#include "lang/qt/LangClient.h"

#include "lang/qt/LangEditor.h"
#include "widgets/Application.h"
#include "widgets/LocalPath.h"
#include "widgets/RadioGroup.h"
#include "widgets/TextFit.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <set>

namespace plat {

// The window's object name is the section every key is looked up in. capture starts with isRoot
// true, so the window is not skipped as another window and its title is bound.
TLangManClient::TLangManClient(QWidget* window, TLangManEngine& engine)
    : QObject(window), window_(window), engine_(engine),
      section_(window->objectName().toStdString()) {
    capture(window, true);
}

TLangManClient::~TLangManClient() = default;

void TLangManClient::bind(QObject* object, const std::string& property,
                          std::function<QString()> get, std::function<void(const QString&)> set) {
    // The design text is read here, at capture time, so it is what the widget showed before any
    // translation. A key is the object name, a dot and the property: object "btnGerar" with
    // "Caption" gives "btnGerar.Caption". Duplicate keys are kept here; Texts drops the repeats.
    Binding b;
    b.object = object;
    b.key = object->objectName().toStdString() + "." + property;
    b.design = get();
    b.get = std::move(get);
    b.set = std::move(set);
    bindings_.push_back(std::move(b));
}

void TLangManClient::capture(QObject* object, bool isRoot) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Other windows (dialogs owned by this one) have texts of their own; menus
    // are windows too but belong to this one.
    if (!isRoot && widget && widget->isWindow() && !qobject_cast<QMenu*>(widget)) return;

    const QString name = object->objectName();
    // Unnamed objects and Qt's internal "qt_" and "_q_" objects get no bindings, but their
    // children are still visited below.
    const bool named =
        !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !name.startsWith("_q_");
    auto* radioGroup = qobject_cast<TRadioGroup*>(object);
    if (named) {
        // The root's Caption is always its window title, whatever kind of widget it is; the
        // else-if chain gives any other object at most one main text.
        if (isRoot) {
            bind(
                widget, "Caption", [widget] { return widget->windowTitle(); },
                [widget](const QString& v) { widget->setWindowTitle(v); });
        } else if (auto* menu = qobject_cast<QMenu*>(object)) {
            bind(
                menu, "Caption", [menu] { return menu->title(); },
                [menu](const QString& v) { menu->setTitle(v); });
        } else if (auto* box = qobject_cast<QGroupBox*>(object)) {
            bind(
                box, "Caption", [box] { return box->title(); },
                [box](const QString& v) { box->setTitle(v); });
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            bind(
                label, "Caption", [label] { return label->text(); },
                [label](const QString& v) {
                    label->setText(v);
                    // AutoSize is called after every set, so it also runs when the design text is
                    // restored.
                    AutoSize(*label);
                });
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            bind(
                button, "Caption", [button] { return button->text(); },
                [button](const QString& v) {
                    button->setText(v);
                    // Only push buttons get FitFont; check boxes and radio buttons just take the
                    // text.
                    if (auto* push = qobject_cast<QPushButton*>(button)) FitFont(*push);
                });
        } else if (auto* action = qobject_cast<QAction*>(object)) {
            bind(
                action, "Caption", [action] { return action->text(); },
                [action](const QString& v) { action->setText(v); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
            bind(
                edit, "Text", [edit] { return edit->text(); },
                [edit](const QString& v) { edit->setText(v); });
        }
        // An action's tool tip defaults to its text, so only widgets carry hints.
        if (widget)
            bind(
                widget, "Hint", [widget] { return widget->toolTip(); },
                [widget](const QString& v) { widget->setToolTip(v); });
        if (radioGroup) {
            // Items are counted at capture, so a group with 3 items gets "Items[0]" to "Items[2]"
            // and any item added later gets no binding. Both lambdas check the index against the
            // list as it is now, because the list may shrink. The setter rewrites the whole list
            // with one item changed.
            for (int i = 0; i < radioGroup->Items().size(); ++i) {
                bind(
                    radioGroup, "Items[" + std::to_string(i) + "]",
                    [radioGroup, i] {
                        const QStringList items = radioGroup->Items();
                        return i < items.size() ? items[i] : QString();
                    },
                    [radioGroup, i](const QString& v) {
                        QStringList items = radioGroup->Items();
                        if (i >= items.size()) return;
                        items[i] = v;
                        radioGroup->SetItems(items);
                    });
            }
        }
    }
    // Tab pages are bound whether or not the tab widget itself is named. The QPointers keep the
    // lambdas from touching deleted widgets, and the index is looked up on each call because pages
    // can move.
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        QPointer<QTabWidget> tabsRef(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            const QString pageName = page->objectName();
            if (pageName.isEmpty() || pageName.startsWith(QLatin1String("qt_"))) continue;
            QPointer<QWidget> pageRef(page);
            bind(
                page, "Caption",
                [tabsRef, pageRef] {
                    return tabsRef && pageRef ? tabsRef->tabText(tabsRef->indexOf(pageRef))
                                              : QString();
                },
                [tabsRef, pageRef](const QString& v) {
                    if (tabsRef && pageRef && tabsRef->indexOf(pageRef) >= 0)
                        tabsRef->setTabText(tabsRef->indexOf(pageRef), v);
                });
        }
    }
    // A radio group's buttons are its items.
    if (radioGroup) return;
    // Windows met on the way return at the top, so their own trees are never bound here.
    for (QObject* child : object->children())
        capture(child, false);
}

void TLangManClient::Start() {
    // The folder must be known before ListLanguages, and the list before ApplyDefault, which only
    // applies a listed language.
    if (engine_.ProgramFolder.empty())
        engine_.ProgramFolder = LocalPath(QCoreApplication::applicationDirPath());
    engine_.ListLanguages();
    engine_.ApplyDefault();
    Apply();
    FillMenu();
}

// Bindings that were never translated are not touched, so texts the program sets itself survive
// every language change.
void TLangManClient::Apply() {
    for (Binding& b : bindings_) {
        // Objects deleted since capture are skipped.
        if (!b.object) continue;
        if (const std::string* text = engine_.Translate(section_, b.key)) {
            b.applied = QString::fromStdString(*text);
            b.set(b.applied);
            b.translated = true;
        } else if (b.translated) {
            // A text the program has changed since is left as it is.
            if (b.get() == b.applied) b.set(b.design);
            b.translated = false;
        }
    }
}

bool TLangManClient::SelectLanguage(const std::string& name) {
    if (!engine_.SetLanguage(name)) return false;
    Apply();
    FillMenu();
    return true;
}

void TLangManClient::SetLanguageMenu(QMenu* menu) {
    menu_ = menu;
    FillMenu();
}

// Each refill first removes what the last one added. The group and the separator are tracked too,
// so nothing is left behind.
void TLangManClient::FillMenu() {
    // The entry being picked may be running its handler: delete later.
    for (QPointer<QObject>& item : menuItems_) {
        if (!item) continue;
        if (auto* action = qobject_cast<QAction*>(item.data()); action && menu_)
            menu_->removeAction(action);
        item->deleteLater();
    }
    menuItems_.clear();
    // With no menu, the old items are still released.
    if (!menu_) return;

    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    menuItems_.emplace_back(group);
    const std::string current = engine_.CurrentLanguage();
    for (const std::string& name : engine_.Languages()) {
        QString caption = QString::fromStdString(name);
        // Doubling '&' shows a name like "A&B" as written instead of making B a shortcut letter.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto* entry = new QAction(caption, menu_);
        entry->setData(QString::fromStdString(name));
        entry->setCheckable(true);
        // Only the current language's entry is checked, and the exclusive group keeps it that way
        // when another is picked.
        entry->setChecked(name == current);
        group->addAction(entry);
        menu_->addAction(entry);
        menuItems_.emplace_back(entry);
        connect(entry, &QAction::triggered, this, Guarded([this, name] { SelectLanguage(name); }));
    }
    menuItems_.emplace_back(menu_->addSeparator());
    auto* create = menu_->addAction(QString::fromLatin1(CreateCaption));
    menuItems_.emplace_back(create);
    connect(create, &QAction::triggered, this, Guarded([this] { CreateLanguage(); }));
    // The edit command is added only when the engine says the current language can be edited.
    if (engine_.CanEdit()) {
        auto* edit = menu_->addAction(QString::fromLatin1(EditCaption));
        menuItems_.emplace_back(edit);
        connect(edit, &QAction::triggered, this, Guarded([this] { EditLanguage(); }));
    }
}

std::vector<TLangText> TLangManClient::Texts() const {
    std::vector<TLangText> texts;
    std::set<std::string> seen;
    for (const Binding& b : bindings_)
        if (!b.design.isEmpty() && seen.insert(b.key).second)
            texts.push_back({section_, b.key, b.design.toStdString()});
    // Lexicon texts are appended without the duplicate check.
    for (TLangText& t : engine_.LexiconTexts())
        texts.push_back(std::move(t));
    return texts;
}

void TLangManClient::CreateLanguage() {
    QString name;
    if (!TLangEditor::AskName(window_, name)) return;
    TLanguage language;
    language.Name = name.trimmed().toStdString();
    // CheckNewName runs on the trimmed name before the editor opens. The editor gets an empty
    // edited name, which marks a creation.
    engine_.CheckNewName(language.Name);
    TLangEditor editor(engine_, Texts(), language, std::string(), window_);
    runEditor(editor);
}

void TLangManClient::EditLanguage() {
    const TLanguage* current = engine_.CurrentData();
    // Without a current language's data there is nothing to edit.
    if (!current) return;
    TLangEditor editor(engine_, Texts(), *current, current->Name, window_);
    runEditor(editor);
}

void TLangManClient::runEditor(TLangEditor& editor) {
    // Only a save changes the language or its file, so only then is the window re-applied and the
    // menu refilled.
    if (!editor.Execute()) return;
    Apply();
    FillMenu();
}

} // namespace plat
