// Every text of the windows fits its control in the fonts this machine has,
// in both shipped languages, and no label runs into the control beside it.
#include "GuiFixture.h"

#include "uAbout.h"

#include "lang/LangEngine.h"
#include "lang/qt/LangClient.h"
#include "lang/qt/LangEditor.h"
#include "widgets/TextFit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <set>
#include <string>
#include <vector>

namespace {

using plat::TLangEditor;
using plat::TLangManEngine;

// A label keeps at least this many pixels clear of the control to its right.
constexpr int MinGap = 2;

// Falls back to the class name when the object has no name, so every fault still names its
// control; mayOverlap matches on these same strings, so an unnamed control is matched by its class
// name.
std::string nameOf(const QWidget* w) {
    const QString name = w->objectName();
    return (name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name)
        .toStdString();
}

// The widest line of a label's text.
int labelTextWidth(const QLabel& label) {
    // Measures in the label's own font and keeps the widest of the lines split at '\n'. For
    // "ab\ncdef" the result is the width of "cdef". Word wrapping and rich text are not taken into
    // account.
    const QFontMetrics fm = label.fontMetrics();
    int width = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// The width the fitting code itself asks for in the button's current font; the FitFont tests
// compare it with the button's width, apart from buttonLabel's own measure.
int buttonNeeds(const QPushButton& button) {
    return plat::ButtonWidthNeeded(button, button.font());
}

// A button's label as the style draws it: the room the style gives it, and
// what it takes there, its text and before it any icon with the 4 px that
// Qt's styles leave after one. Measured apart from the fitting's own rule.
struct ButtonLabel {
    int takes;
    int room;
};
ButtonLabel buttonLabel(const QPushButton& button) {
    // The option copies the button's state so that SE_PushButtonContents gives the content
    // rectangle the style paints into; flat and default buttons can get different margins from the
    // style.
    QStyleOptionButton opt;
    opt.initFrom(&button);
    opt.text = button.text();
    opt.icon = button.icon();
    opt.iconSize = button.iconSize();
    if (button.isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (button.autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (button.isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &button);
    // TextShowMnemonic keeps an '&' marker out of the measured width, as it is when drawn.
    int takes = QFontMetrics(button.font())
                    .boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, button.text())
                    .width();
    // Only the icon's width counts, with the 4 px gap; its height is not checked.
    if (!button.icon().isNull()) takes += button.iconSize().width() + 4;
    return {takes, room.width()};
}

// Pairs the layout lets touch: the version number keeps its place however
// long the word before it is.
bool mayOverlap(const QWidget* a, const QWidget* b) {
    const std::set<std::pair<std::string, std::string>> allowed = {{"Version", "lbVesao"}};
    // Matches names in either order, so the table needs each pair only once.
    return allowed.count({nameOf(a), nameOf(b)}) || allowed.count({nameOf(b), nameOf(a)});
}

// Every fault of one window, as "window/control: what".
std::vector<std::string> textFaults(QWidget* window) {
    // An empty result means the window passes; the tests compare it with an empty vector, so a
    // failure prints every fault at once.
    std::vector<std::string> faults;
    const std::string where = nameOf(window) + "/";

    // Only the window's own controls: the main window owns the About dialog.
    auto own = [window](QWidget* w) { return w->window() == window && !w->isHidden(); };

    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Labels with no text, such as picture labels, are skipped, as are controls of other
        // windows and hidden ones.
        if (!own(label) || label->text().isEmpty()) continue;
        const int text = labelTextWidth(*label);
        const QRect contents = label->contentsRect();
        // For example, 120 px of text in 100 px of contents gives "text of 120 px in 100 px".
        if (text > contents.width())
            faults.push_back(where + nameOf(label) + ": text of " + std::to_string(text) +
                             " px in " + std::to_string(contents.width()) + " px");

        // Where the text is drawn, in the parent's coordinates, with the label's own box.
        QRect drawn(contents.left(), 0, text, label->height());
        // Right-aligned text ends at the contents' right edge, so text that is too long spills out
        // to the left instead of the right.
        if (label->alignment() & Qt::AlignRight) drawn.moveRight(contents.right());
        // The rectangle so far is in the label's coordinates; moving it by the label's position
        // puts it in the parent's, and uniting it with the label's geometry also checks the
        // label's own box.
        drawn = drawn.translated(label->pos()).united(label->geometry());
        QWidget* parent = label->parentWidget();
        if (!parent->contentsRect().contains(drawn))
            faults.push_back(where + nameOf(label) + ": runs out of " + nameOf(parent));
        // Only direct children of the same parent count as neighbours; hidden ones, separate
        // windows and allowed pairs are left out.
        for (QObject* o : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(o);
            if (!sibling || sibling == label || sibling->isHidden() || sibling->isWindow() ||
                mayOverlap(label, sibling))
                continue;
            // The gap is widened horizontally only, so controls above or below fault only when
            // they really overlap. QRect's right edge is inclusive: text ending at x = 98 meets a
            // sibling at x = 100, but not one at 101, which leaves the two clear pixels 99 and
            // 100.
            if (drawn.adjusted(-MinGap, 0, MinGap, 0).intersects(sibling->geometry()))
                faults.push_back(where + nameOf(label) + ": runs into " + nameOf(sibling));
        }
    }

    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!own(button) || button->text().isEmpty()) continue;
        const ButtonLabel label = buttonLabel(*button);
        // The button fault uses the style's room, not buttonNeeds, so it also catches a mismatch
        // between the fitting rule and what is painted.
        if (label.takes > label.room)
            faults.push_back(where + nameOf(button) + ": label takes " +
                             std::to_string(label.takes) + " px of " + std::to_string(label.room) +
                             " px");
    }

    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
        if (!own(box) || box->title().isEmpty()) continue;
        // initFrom puts the box's own rectangle into the option, so the title rectangle comes back
        // in the box's coordinates and can be compared with box->rect().
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.textAlignment = box->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isFlat()) opt.features |= QStyleOptionFrame::Flat;
        const QRect title =
            box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // The fault reports the title's width but the box's whole width, even when the title
        // sticks out at the top or bottom.
        if (!box->rect().contains(title))
            faults.push_back(where + nameOf(box) + ": title of " + std::to_string(title.width()) +
                             " px in " + std::to_string(box->width()) + " px");
    }
    return faults;
}

// The languages picked in turn after start-up (the built-in texts when none).
struct LanguageCase {
    // Also gives the test its name.
    const char* name;
    // Selected in order after the form is made; an empty list tests the language the program
    // starts in.
    std::vector<std::string> picks;
};
// Lets gtest print a case by its name.
void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class TextsFit : public GuiTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override {
        // The override must be set before GuiTest::SetUp, which makes the form that loads the
        // languages; the picks can only run after it.
        TLangManEngine::SetFolderOverride(SHIPPED_LANGS);
        GuiTest::SetUp();
        for (const std::string& language : GetParam().picks)
            ASSERT_TRUE(form->LangManClient1->SelectLanguage(language)) << language;
    }
    void TearDown() override {
        // The override is cleared only after the base teardown, and both hooks are reset so that
        // the lambdas, one of which captures a local by reference, never run in a later test.
        GuiTest::TearDown();
        TLangManEngine::SetFolderOverride({});
        TLangEditor::ExecuteHook = nullptr;
        TLangEditor::AskNameHook = nullptr;
    }
};

TEST_P(TextsFit, EveryPageOfTheMainWindow) {
    // Exactly these two languages in this order, so the three cases between them cover both
    // shipped languages.
    ASSERT_EQ(form->LangManEngine1->Languages(),
              (std::vector<std::string>{"Portugues", "English"}));
    for (int page = 0; page < form->pw->count(); ++page) {
        // Names the page in any failure within this iteration.
        SCOPED_TRACE(form->pw->tabText(page).toStdString());
        form->pw->setCurrentIndex(page);
        // Lets the events queued by the page change run, such as layout, before anything is
        // measured.
        QTest::qWait(0);
        EXPECT_EQ(textFaults(form), std::vector<std::string>{});
    }
}

TEST_P(TextsFit, AboutDialog) {
    frmAbout->show();
    // Measured only once the window is on screen and its geometry is final.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmAbout));
    EXPECT_EQ(textFaults(frmAbout), std::vector<std::string>{});
    frmAbout->close();
}

TEST_P(TextsFit, LanguageEditor) {
    // Supplies a name and says yes, so CreateLanguage goes on without asking.
    TLangEditor::AskNameHook = [](QString& name) {
        name = QStringLiteral("Deutsch");
        return true;
    };
    bool shown = false;
    // The checks run inside the hook, while the editor exists; shown stays false if the hook never
    // runs, which fails the test below.
    TLangEditor::ExecuteHook = [&](TLangEditor& editor) {
        shown = QTest::qWaitForWindowExposed(&editor);
        EXPECT_EQ(textFaults(&editor), std::vector<std::string>{});
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_TRUE(shown);
}

// Switching to English and then back to Portugues checks that the texts refit when they become
// shorter, not only when they grow.
INSTANTIATE_TEST_SUITE_P(
    Languages, TextsFit,
    ::testing::Values(LanguageCase{"Portugues", {}}, LanguageCase{"English", {"English"}},
                      LanguageCase{"BackToPortugues", {"English", "Portugues"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sizing rules on bare widgets.

TEST(AutoSizedLabel, GrowsFromItsEdgeAndKeepsItsTop) {
    // Both labels start 5 px wide; only their alignment differs.
    QWidget parent;
    parent.resize(400, 100);
    QLabel left(QStringLiteral("x"), &parent);
    left.setGeometry(10, 20, 5, 30);
    QLabel right(QStringLiteral("x"), &parent);
    right.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right.setGeometry(300, 20, 5, 30);
    for (QLabel* label : {&left, &right}) {
        label->setText(QStringLiteral("A much longer caption"));
        plat::AutoSize(*label);
        // AutoSize makes the size equal sizeHint, which must hold the whole text.
        EXPECT_EQ(label->size(), label->sizeHint());
        EXPECT_GE(label->contentsRect().width(), labelTextWidth(*label));
    }
    // A left-aligned label grows from its left edge, so its position is unchanged.
    EXPECT_EQ(left.pos(), QPoint(10, 20));
    // A right-aligned label keeps its right edge: 300 + 5 - 1 = 304, so it grows to the left.
    EXPECT_EQ(right.geometry().right(), 304);
    EXPECT_EQ(right.y(), 20);

    // It shrinks back as well.
    left.setText(QStringLiteral("x"));
    plat::AutoSize(left);
    // Shrinking also works from the same top-left corner, down to the new sizeHint.
    EXPECT_EQ(left.geometry(), QRect(QPoint(10, 20), left.sizeHint()));
}

TEST(AutoSizedLabel, PicturesWrappedFixedAndLaidOutLabelsKeepTheirSize) {
    QWidget parent;
    const QString text = QStringLiteral("A caption far longer than its box");
    QLabel picture(&parent);
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::black);
    picture.setPixmap(pixmap);
    picture.setGeometry(0, 0, 10, 10);
    QLabel wrapped(text, &parent);
    wrapped.setWordWrap(true);
    wrapped.setGeometry(0, 20, 30, 40);
    QLabel fixed(text, &parent);
    fixed.setFixedSize(30, 12);
    fixed.move(0, 70);
    QWidget box(&parent);
    auto* layout = new QHBoxLayout(&box);
    auto* laidOut = new QLabel(text);
    layout->addWidget(laidOut);
    laidOut->setGeometry(0, 0, 30, 12);

    std::vector<std::pair<QLabel*, QRect>> before;
    for (QLabel* label : {&picture, &wrapped, &fixed, laidOut}) {
        // AutoSizes must exclude each of the four kinds: a picture, word-wrapped text, a fixed
        // size and a widget inside a layout.
        EXPECT_FALSE(plat::AutoSizes(*label)) << nameOf(label);
        before.emplace_back(label, label->geometry());
    }
    // FitTexts is run over the parent so that it can reach all four; none of them may move or
    // resize.
    plat::FitTexts(parent);
    for (const auto& [label, rect] : before)
        EXPECT_EQ(label->geometry(), rect);
}

TEST(AutoSizedLabel, FollowsItsFontAndItsParentsFont) {
    QWidget parent;
    QLabel own(QStringLiteral("Caption"), &parent);
    own.move(5, 5);
    QLabel inherits(QStringLiteral("Caption"), &parent);
    inherits.move(5, 40);
    plat::FitTexts(parent);
    // The width to compare against, fitted in the default font.
    const int width = own.width();

    QFont big = own.font();
    big.setPointSize(big.pointSize() * 2);
    // The new size comes from the font change alone, with no further call to FitTexts.
    own.setFont(big);
    EXPECT_GT(own.width(), width);
    EXPECT_EQ(own.size(), own.sizeHint());
    EXPECT_EQ(own.pos(), QPoint(5, 5));

    QFont small = parent.font();
    small.setPointSize(6);
    // A label with no font of its own refits when its parent's font changes; 6 pt is assumed
    // smaller than the default.
    parent.setFont(small);
    EXPECT_LT(inherits.width(), width);
    EXPECT_EQ(inherits.size(), inherits.sizeHint());
    EXPECT_EQ(inherits.pos(), QPoint(5, 40));
}

TEST(FittedButtonFont, CondensesThenShrinksThenGivesBackTheLayoutFont) {
    QWidget parent;
    QPushButton button(QStringLiteral("Make a donation"), &parent);
    QFont layoutFont = button.font();
    layoutFont.setPointSize(12);
    layoutFont.setBold(true);
    button.setFont(layoutFont);
    // Just too narrow for the layout's font.
    button.setGeometry(0, 0, buttonNeeds(button) - 1, 36);
    // setText does not change the geometry, so this width holds for every step below.
    const int room = button.width();

    plat::FitFont(button);
    // The first step condenses the font and keeps its size and weight.
    EXPECT_EQ(button.font().stretch(), QFont::SemiCondensed);
    EXPECT_EQ(button.font().pointSize(), 12);
    EXPECT_TRUE(button.font().bold());
    EXPECT_LE(buttonNeeds(button), room);
    EXPECT_LE(buttonLabel(button).takes, buttonLabel(button).room);

    button.setText(QStringLiteral("Please make a donation"));
    plat::FitFont(button);
    // A longer text also needs a smaller size, and the condensed stretch is kept.
    EXPECT_LT(button.font().pointSize(), 12);
    EXPECT_EQ(button.font().stretch(), QFont::SemiCondensed);
    EXPECT_LE(buttonNeeds(button), room);
    EXPECT_LE(buttonLabel(button).takes, buttonLabel(button).room);

    // No font fits: the smallest is as far as it goes.
    button.setText(QString(200, QLatin1Char('W')));
    plat::FitFont(button);
    // 6 pt is the floor, even when the label still does not fit.
    EXPECT_EQ(button.font().pointSize(), 6);

    button.setText(QStringLiteral("OK"));
    plat::FitFont(button);
    // Once the text fits again, the whole layout font comes back, stretch included.
    EXPECT_EQ(button.font(), layoutFont);
    EXPECT_EQ(button.font().stretch(), layoutFont.stretch());

    // A button in a layout gets its size from the layout, not its font.
    QWidget box(&parent);
    auto* layout = new QHBoxLayout(&box);
    auto* laidOut = new QPushButton(QString(200, QLatin1Char('W')));
    layout->addWidget(laidOut);
    const QFont font = laidOut->font();
    plat::FitFont(*laidOut);
    // A button in a layout is not treated as fixed in size, so FitFont leaves its font alone.
    EXPECT_FALSE(plat::FixedSize(*laidOut));
    EXPECT_EQ(laidOut->font(), font);
}

// An icon takes its room beside the text: whatever the button's width, its
// label fits once fitted, unless even the smallest font is too wide.
TEST(FittedButtonFont, LeavesRoomForTheIcon) {
    QWidget parent;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    // 3 icon sizes times 41 widths from 40 to 200 px: 123 buttons, each destroyed at the end of
    // its iteration.
    for (const int iconSide : {0, 16, 32}) {
        for (int width = 40; width <= 200; width += 4) {
            QPushButton button(QStringLiteral("Make a donation"), &parent);
            if (iconSide > 0) {
                button.setIcon(QIcon(pixmap));
                button.setIconSize(QSize(iconSide, iconSide));
            }
            button.setGeometry(0, 0, width, 30);
            plat::FitFont(button);
            const ButtonLabel label = buttonLabel(button);
            // A label that still does not fit is accepted only at the 6 pt floor.
            EXPECT_TRUE(label.takes <= label.room || button.font().pointSize() == 6)
                << iconSide << " px icon, " << width << " px wide: label takes " << label.takes
                << " px of " << label.room << " px in " << button.font().pointSize() << " pt";
        }
    }
}

} // namespace
