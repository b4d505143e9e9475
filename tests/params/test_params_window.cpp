// The five plate parameter edits: the key filter and the proportion rule,
// driven by real key events and real focus changes.
#include "GuiFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

class ParamsWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // As an opening would: the edits usable, their page shown.
        for (plat::TEdit* e : Edits())
            e->setEnabled(true);
        form->pw->setCurrentIndex(1);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    std::vector<plat::TEdit*> Edits() const {
        return {form->edtLargura, form->edtAltura, form->edtZ, form->edtEspessura, form->edtBorda};
    }

    void Focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }));
    }

    // Focus the edit, give the picture its size and the edit its text, then
    // leave the edit with Tab. The size is set once the focus is there, so that
    // leaving an earlier edit used the earlier size.
    void TypeAndLeave(plat::TEdit* edit, int w, int h, const QString& text) {
        Focus(edit);
        SetPictureSize(w, h);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_FALSE(edit->hasFocus());
    }

    void SetPictureSize(int w, int h) { form->image->Bitmap().SetSize(w, h); }

    static QString ConvertError(const QString& text) {
        return QStringLiteral("'%1' is not a valid floating point value").arg(text);
    }
};

// One key as the X server delivers it: the key, its modifiers, and the text
// the event carries (control characters for Ctrl+letter, 0x7F for Delete).
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
};

Key Char(char16_t c) {
    Qt::Key k = Qt::Key_unknown;
    if ((c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == u'-' || c == u'+' || c == u' ')
        k = Qt::Key(c);
    else if (c >= u'a' && c <= u'z')
        k = Qt::Key(c - u'a' + Qt::Key_A);
    else if (c >= u'A' && c <= u'Z')
        k = Qt::Key(c);
    return {k, c >= u'A' && c <= u'Z' ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar(c))};
}

Key Ctrl(Qt::Key k) {
    return {k, Qt::ControlModifier, QString(QChar(char16_t(k - Qt::Key_A + 1)))};
}

void Send(QWidget* w, const Key& k) {
    QTest::sendKeyEvent(QTest::Click, w, k.key, k.text, k.mods);
}

struct FilterCase {
    const char* name;
    std::vector<Key> keys;
    // From the text "12" with the cursor at its end.
    QString after;
};

const Key Backspace{Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")};
const Key Enter{Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
const Key Escape{Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")};
const Key Delete{Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f")};
const Key Home{Qt::Key_Home, Qt::NoModifier, QString()};
const Key End{Qt::Key_End, Qt::NoModifier, QString()};
const Key Left{Qt::Key_Left, Qt::NoModifier, QString()};

TEST_F(ParamsWindow, KeyFilterLetsOnlyDigitsCommaAndBackspaceThrough) {
    const FilterCase cases[] = {
        {"digits",
         {Char('0'), Char('1'), Char('2'), Char('3'), Char('4'), Char('5'), Char('6'), Char('7'),
          Char('8'), Char('9')},
         "120123456789"},
        {"commas anywhere", {Char(','), Char(','), Home, Char(',')}, ",12,,"},
        {"backspace", {Backspace}, "1"},
        {"point", {Char('.')}, "12"},
        {"signs", {Char('-'), Char('+')}, "12"},
        {"blank", {Char(' ')}, "12"},
        {"letters", {Char('a'), Char('E'), Char('e'), Char('z')}, "12"},
        {"digit of another script",
         {{Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x0663))}},
         "12"},
        {"enter and escape", {Enter, Escape}, "12"},
        {"delete home end arrows", {Home, Delete, End, Char('5'), Left, Left, Char('7')}, "725"},
        {"0,25 in full",
         {Backspace, Backspace, Char('0'), Char(','), Char('2'), Char('5')},
         "0,25"},
    };
    for (const FilterCase& c : cases) {
        for (plat::TEdit* e : Edits()) {
            e->setText(QStringLiteral("12"));
            e->setCursorPosition(2);
            for (const Key& k : c.keys)
                Send(e, k);
            EXPECT_EQ(e->text(), c.after) << c.name << " in " << e->objectName().toStdString();
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ParamsWindow, ClipboardShortcutsDoNothingWhileTheContextMenuStillPastes) {
    QClipboard* clipboard = QApplication::clipboard();
    for (plat::TEdit* e : Edits()) {
        const std::string name = e->objectName().toStdString();
        Focus(e);
        clipboard->setText(QStringLiteral("5.5"));
        e->setText(QStringLiteral("12"));
        e->selectAll();
        Send(e, Ctrl(Qt::Key_C));
        EXPECT_EQ(clipboard->text(), "5.5") << name;
        Send(e, Ctrl(Qt::Key_X));
        EXPECT_EQ(e->text(), "12") << name;
        EXPECT_EQ(clipboard->text(), "5.5") << name;
        e->deselect();
        e->setCursorPosition(2);
        Send(e, Ctrl(Qt::Key_V));
        // Also as a toolkit that attaches the letter rather than its control
        // character would send it.
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->text(), "12") << name;
        Send(e, Char('3'));
        Send(e, Ctrl(Qt::Key_Z));
        EXPECT_EQ(e->text(), "123") << name;

        // Pasting without typing a character is not filtered.
        QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(e->text(), "1235.5") << name;
        std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
        QAction* paste = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QLatin1String("&Paste"))) paste = a;
        ASSERT_NE(paste, nullptr);
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
        EXPECT_EQ(e->text(), "1235.55.5") << name;
    }
}

TEST_F(ParamsWindow, CharactersCommittedByAnInputMethodAreFilteredToo) {
    plat::TEdit* e = form->edtZ;
    Focus(e);
    e->setText(QStringLiteral("2"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("a1.,-5"));
    QApplication::sendEvent(e, &commit);
    EXPECT_EQ(e->text(), "21,5");
}

struct RuleCase {
    int w, h;
    bool fromWidth; // leave the width edit (else the height edit)
    QString typed, partner;
};

TEST_F(ParamsWindow, LeavingAnEditSetsItsPartnerInThePicturesProportion) {
    const RuleCase cases[] = {
        {500, 375, true, "100", "75"},
        {500, 333, true, "100", "66,6"},
        {333, 500, true, "100", "150,15015015015"},
        {500, 333, true, "0,0001", "6,66E-5"},
        {500, 375, true, ",", "0"},
        {500, 375, true, "5,", "3,75"},
        {500, 375, true, "5", "3,75"},
        {500, 375, true, "007", "5,25"},
        {500, 375, false, "75", "100"},
        {500, 333, false, "6,66E-5", "0,0001"},
        // Pasted values pass as they are.
        {500, 375, true, "-8", "-6"},
        {500, 375, true, " 1e3 ", "750"},
        // A zero side that is only multiplied by gives 0.
        {500, 0, true, "100", "0"},
        {0, 375, false, "100", "0"},
    };
    for (const RuleCase& c : cases) {
        plat::TEdit* left = c.fromWidth ? form->edtLargura : form->edtAltura;
        plat::TEdit* partner = c.fromWidth ? form->edtAltura : form->edtLargura;
        TypeAndLeave(left, c.w, c.h, c.typed);
        EXPECT_EQ(partner->text(), c.partner) << c.w << "x" << c.h << " " << c.typed.toStdString();
        EXPECT_EQ(left->text(), c.typed);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ParamsWindow, PassingThroughBothEditsCanChangeTheFifteenthDigit) {
    TypeAndLeave(form->edtLargura, 333, 500, "100");
    ASSERT_EQ(form->edtAltura->text(), "150,15015015015");
    // Tab moved the focus to the height edit; leave it unchanged with a click.
    ASSERT_TRUE(form->edtAltura->hasFocus());
    QTest::mouseClick(form->edtZ, Qt::LeftButton);
    ASSERT_TRUE(form->edtZ->hasFocus());
    EXPECT_EQ(form->edtLargura->text(), "99,9999999999999");
    EXPECT_EQ(form->edtAltura->text(), "150,15015015015");
}

TEST_F(ParamsWindow, TypedCommasThatMakeNoNumberFailAndTheHeightKeepsItsText) {
    SetPictureSize(500, 375);
    Focus(form->edtLargura);
    form->edtLargura->selectAll();
    QTest::keyClicks(form->edtLargura, "1,2,3");
    ASSERT_EQ(form->edtLargura->text(), "1,2,3");
    QTest::keyClick(form->edtLargura, Qt::Key_Tab);
    EXPECT_EQ(errors, QStringList{ConvertError("1,2,3")});
    EXPECT_EQ(form->edtAltura->text(), "100");
    EXPECT_EQ(form->edtLargura->text(), "1,2,3");
}

struct FailCase {
    int w, h;
    bool fromWidth;
    QString typed, message;
};

TEST_F(ParamsWindow, FailuresLeaveThePartnerUntouched) {
    const FailCase cases[] = {
        {500, 375, true, "", ConvertError("")},
        {500, 375, false, "", ConvertError("")},
        {500, 375, false, "1,2,3", ConvertError("1,2,3")},
        {500, 375, true, "7.5", ConvertError("7.5")},
        {0, 375, true, "100", "Floating point division by zero"},
        {0, 375, true, "0", "Invalid floating point operation"},
        {500, 0, false, "75", "Floating point division by zero"},
        {500, 0, false, ",", "Invalid floating point operation"},
        {1, 1000, true, "1E308", "Floating point overflow"},
        {1000, 1, false, "1,7E308", "Floating point overflow"},
    };
    for (const FailCase& c : cases) {
        plat::TEdit* left = c.fromWidth ? form->edtLargura : form->edtAltura;
        plat::TEdit* partner = c.fromWidth ? form->edtAltura : form->edtLargura;
        // The partner's text is set while neither edit holds the focus.
        Focus(form->edtZ);
        errors.clear();
        partner->setText(QStringLiteral("42"));
        TypeAndLeave(left, c.w, c.h, c.typed);
        EXPECT_EQ(errors, QStringList{c.message})
            << c.w << "x" << c.h << " " << c.typed.toStdString();
        EXPECT_EQ(partner->text(), "42");
        EXPECT_EQ(left->text(), c.typed);
    }
}

TEST_F(ParamsWindow, RunsOnEveryDepartureToAnotherControlButNotWhenTheWindowIsLeft) {
    SetPictureSize(500, 375);
    Focus(form->edtLargura);
    form->edtLargura->setText(QStringLiteral("100"));

    // Another window takes the focus: the edit has not been left.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(form->edtAltura->text(), "100");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_TRUE(form->edtLargura->hasFocus());
    EXPECT_EQ(form->edtAltura->text(), "100");

    // A click on another control leaves it, unchanged or not; so does each
    // later departure.
    QTest::mouseClick(form->edtZ, Qt::LeftButton);
    EXPECT_EQ(form->edtAltura->text(), "75");
    form->edtAltura->setText(QStringLiteral("1"));
    Focus(form->edtLargura);
    Focus(form->edtBorda);
    EXPECT_EQ(form->edtAltura->text(), "75");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
