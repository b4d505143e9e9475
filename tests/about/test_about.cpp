// The About dialog: its layout, its texts in the current language, its keys,
// its place on the screen and the pages it opens.
#include "GuiFixture.h"

#include "uAbout.h"

#include "widgets/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <map>

namespace {

// Stands in for the browser: records every page the dialog asks for.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    // One full address per request in the order they arrive, so the tests' comparisons also check
    // order and repeats.
    QStringList pages;
public slots:
    // QDesktopServices finds this handler by the name "open" given in SetUp, so it must stay a
    // slot with this name and one QUrl parameter.
    void open(const QUrl& url) { pages << url.toString(); }
};

// Expected page of the link label; the last test also compares it with TfrmAbout::MakerPage.
const QString maker = QStringLiteral("https://www.soravel.example");
// Expected page of the donation button and of Enter on the first show; compared with
// TfrmAbout::DonationPage.
const QString donation = QStringLiteral(
    "https://donate.soravel.example/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=SORAVEL3D");

// Each test works on the global frmAbout, with http and https requests routed to the recorder
// instead of a browser.
class About : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Both schemes are redirected so neither page can leave the test; the recorder is a member
        // and lives as long as the registration.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        // The same dialog object serves every show within a test, so its position and focus carry
        // over from one RunModal to the next.
        dlg = frmAbout;
    }
    void TearDown() override {
        // Unregistered before the base teardown so no handler still points at this fixture's
        // recorder once it is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        GuiTest::TearDown();
    }

    // Shows the dialog modally and runs body inside its loop once it is
    // active; returns what the modal show returned. A body that leaves the
    // dialog open has it closed afterwards with -1.
    int RunModal(const std::function<void()>& body) {
        // A zero timer fires only once exec below has started its own loop, so body runs while the
        // dialog is modal.
        QTimer::singleShot(0, [this, body] {
            // Waiting for activation makes the key presses reach the dialog; if it never
            // activates, body is skipped and the done below still ends exec, so the test fails
            // instead of hanging.
            if (QTest::qWaitForWindowActive(dlg))
                body();
            else
                ADD_FAILURE() << "the dialog never became active";
            // Closes only what body left open; -1 lets a test tell "nothing closed it" apart from
            // QDialog::Accepted.
            if (dlg->isVisible()) dlg->done(-1);
        });
        return dlg->exec();
    }

    // Presses a key as the window system would deliver it.
    void Press(Qt::Key key) { QTest::keyClick(dlg->windowHandle(), key); }
    // Closing the native window sends the same close request as the title bar's close box.
    void PressCloseBox() { dlg->windowHandle()->close(); }

    // A language that translates the given items only.
    void UseLanguage(std::map<int, std::string> texts) {
        // Replaces the main form's lexicon callback; an index missing from the map returns false
        // and its designed text stays. The map is captured by value, so it outlives this call.
        form->DesignedLexicon1.Translation = [texts](int index, std::string& text) {
            auto it = texts.find(index);
            if (it == texts.end()) return false;
            text = it->second;
            return true;
        };
    }

    PageRecorder browser;
    TfrmAbout* dlg = nullptr;
};

TEST_F(About, WindowIsAFixedDialogWithItsCaptionAndFont) {
    EXPECT_EQ(dlg->windowTitle(), "Sobre");
    EXPECT_EQ(dlg->size(), QSize(475, 199));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    const Qt::WindowFlags flags = dlg->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(dlg->isSizeGripEnabled());
    EXPECT_EQ(dlg->font().family(), "MS Sans Serif");
    EXPECT_EQ(dlg->font().pointSize(), 8);
    EXPECT_FALSE(dlg->font().bold());
    EXPECT_FALSE(dlg->isVisible());

    // Raised inner bevel inside a lowered outer one.
    EXPECT_EQ(dlg->Panel1->frameShape(), QFrame::Box);
    EXPECT_EQ(dlg->Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(dlg->Panel1->frameWidth(), 2);
}

TEST_F(About, ControlsStandWhereTheLayoutPutsThem) {
    struct Place {
        QWidget* w;
        QWidget* on;
        QRect rect;
    };
    // Each rect is relative to the parent given as "on", which is checked first.
    for (const Place& p : {Place{dlg->Panel1, dlg, {8, 6, 459, 154}},
                           Place{dlg->ProgramIcon, dlg->Panel1, {8, 8, 74, 78}},
                           Place{dlg->btDoacao, dlg->Panel1, {288, 8, 161, 36}},
                           Place{dlg->OKButton, dlg, {199, 166, 75, 25}}}) {
        SCOPED_TRACE(p.w->objectName().toStdString());
        EXPECT_EQ(p.w->parentWidget(), p.on);
        EXPECT_EQ(p.w->geometry(), p.rect);
    }
    struct Text {
        QLabel* label;
        QPoint at;
        const char* text;
    };
    for (const Text& t :
         {Text{dlg->ProductName, {88, 8}, "Soravel 3d "}, Text{dlg->Version, {88, 31}, "Versão"},
          Text{dlg->lbVesao, {127, 31}, "1.0.0"},
          Text{dlg->Copyright, {88, 54}, "Desenvolvido pela equipe Soravel"},
          Text{dlg->Label1, {88, 73}, "www.soravel.example"},
          Text{dlg->licenca, {40, 112}, "Software de uso livre"}}) {
        SCOPED_TRACE(t.label->objectName().toStdString());
        EXPECT_EQ(t.label->parentWidget(), dlg->Panel1);
        EXPECT_EQ(t.label->pos(), t.at);
        EXPECT_EQ(t.label->text(), QString::fromUtf8(t.text));
        // Labels are sized to their text, so a longer translation widens the label while its
        // position stays put.
        EXPECT_EQ(t.label->size(), t.label->sizeHint()); // fits its text
        EXPECT_EQ(t.label->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(dlg->Panel1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dlg->OKButton->text(), "OK");
    EXPECT_EQ(dlg->btDoacao->text(), "Faça uma doação");
}

TEST_F(About, FontsAndColoursOfTheNoticesTheLinkAndTheButton) {
    EXPECT_TRUE(dlg->licenca->font().bold());
    // 14 points at 96 dpi is 14 × 96 / 72 ≈ 18.7, which rounds to 19 pixels.
    EXPECT_EQ(dlg->licenca->font().pointSize(), 14); // 19 pixels at 96 dpi
    EXPECT_EQ(dlg->licenca->font().family(), "MS Sans Serif");
    EXPECT_EQ(dlg->licenca->palette().color(QPalette::WindowText),
              dlg->palette().color(QPalette::WindowText));

    EXPECT_TRUE(dlg->btDoacao->font().bold());
    // 12 × 96 / 72 = 16 pixels exactly.
    EXPECT_EQ(dlg->btDoacao->font().pointSize(), 12); // 16 pixels at 96 dpi
    EXPECT_EQ(dlg->btDoacao->palette().color(QPalette::ButtonText), QColor(255, 0, 0));

    const QFont link = dlg->Label1->font();
    EXPECT_EQ(link.family(), "MS Sans Serif");
    EXPECT_EQ(link.pointSize(), 8);
    EXPECT_FALSE(link.bold());
    EXPECT_FALSE(link.underline());
    EXPECT_EQ(dlg->Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // No cursor is set on the label, so the link keeps the ordinary arrow.
    EXPECT_FALSE(dlg->Label1->testAttribute(Qt::WA_SetCursor));

    for (QLabel* l : {dlg->ProductName, dlg->Version, dlg->lbVesao, dlg->Copyright})
        EXPECT_EQ(l->font(), dlg->font()) << l->objectName().toStdString();
}

TEST_F(About, PictureIsItsMiddleSeventyFourBySeventyEight) {
    QImage picture(QStringLiteral(":/about-picture.png"));
    // The size is checked first so that the crop below falls inside the picture.
    ASSERT_EQ(picture.size(), QSize(186, 156));
    EXPECT_FALSE(picture.hasAlphaChannel());
    // The upper strip is grey, the lower black dots on white.
    EXPECT_GT(qGray(picture.pixel(20, 40)), qGray(picture.pixel(160, 40)));
    EXPECT_EQ(picture.pixel(96, 86), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(93, 83), qRgb(255, 255, 255));

    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const QImage shown = dlg->ProgramIcon->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The crop at (56, 39) is the centre: (186 − 74) / 2 = 56 and (156 − 78) / 2 = 39, the same 74
    // by 78 as ProgramIcon's geometry.
    EXPECT_EQ(shown, picture.copy(56, 39, 74, 78).convertToFormat(QImage::Format_RGB32));
    dlg->close();
}

TEST_F(About, ProgramHasItsIcon) {
    const QIcon icon = TestApp().windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 64})
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    // Equal cache keys show that the main window uses the application's icon rather than a copy of
    // its own.
    EXPECT_EQ(form->windowIcon().cacheKey(), icon.cacheKey());
}

TEST_F(About, LexiconTextsFollowTheLanguageAtTheNextShow) {
    // Texts that no lexicon item covers; captured before any language is set so the test can show
    // they never change.
    auto fixedTexts = [this] {
        return QStringList{dlg->windowTitle(),   dlg->OKButton->text(),  dlg->ProductName->text(),
                           dlg->lbVesao->text(), dlg->Copyright->text(), dlg->Label1->text()};
    };
    const QStringList fixed = fixedTexts();

    dlg->show();
    EXPECT_EQ(dlg->Version->text(), "Versão");
    EXPECT_EQ(dlg->licenca->text(), "Software de uso livre");
    EXPECT_EQ(dlg->btDoacao->text(), "Faça uma doação");
    dlg->close();

    // Chosen while the dialog is hidden: nothing changes until it shows.
    UseLanguage({{3, "A much longer word for version"}, {4, "Free software"}, {5, "Donate"}});
    // Setting the callback does nothing by itself; the texts are read again only on show.
    EXPECT_EQ(dlg->Version->text(), "Versão");
    dlg->show();
    EXPECT_EQ(dlg->Version->text(), "A much longer word for version");
    EXPECT_EQ(dlg->licenca->text(), "Free software");
    EXPECT_EQ(dlg->btDoacao->text(), "Donate");
    EXPECT_EQ(fixedTexts(), fixed);
    // The longer text runs into the version number, which keeps its place.
    EXPECT_EQ(dlg->Version->size(), dlg->Version->sizeHint());
    // The labels overlap rather than move: Version's right edge passes lbVesao's left edge.
    EXPECT_GT(dlg->Version->geometry().right(), dlg->lbVesao->x());
    EXPECT_EQ(dlg->lbVesao->pos(), QPoint(127, 31));
    EXPECT_EQ(dlg->licenca->size(), dlg->licenca->sizeHint());
    dlg->close();

    // A language without item 4 gives its Portuguese text.
    UseLanguage({{3, "Version"}, {5, "Spenden"}});
    dlg->show();
    EXPECT_EQ(dlg->Version->text(), "Version");
    EXPECT_EQ(dlg->licenca->text(), "Software de uso livre");
    EXPECT_EQ(dlg->btDoacao->text(), "Spenden");
    EXPECT_EQ(fixedTexts(), fixed);
    dlg->close();
}

TEST_F(About, EnterRightAfterTheFirstShowAsksForTheDonationPage) {
    bool stayedOpen = false;
    QWidget* focused = nullptr;
    QTimer::singleShot(0, [&] {
        // On failure the dialog is ended at once so the trigger below returns and the expectations
        // report the failure.
        if (!QTest::qWaitForWindowActive(dlg)) return dlg->done(-1);
        focused = QApplication::focusWidget();
        Press(Qt::Key_Return);
        stayedOpen = dlg->isVisible();
        dlg->done(-1);
    });
    // The timer queued above fires once the dialog's modal loop is running.
    form->Sobre1->trigger(); // the real road, through the menu
    // The donation button holds the focus on the first show, so Return goes to it and not to OK.
    EXPECT_EQ(focused, dlg->btDoacao);
    EXPECT_EQ(browser.pages, QStringList{donation});
    // Read right after the key: opening the page leaves the dialog open.
    EXPECT_TRUE(stayedOpen);
}

TEST_F(About, EscapeLeavesTheDialogOpen) {
    bool stayedOpen = false;
    EXPECT_EQ(RunModal([&] {
                  // Escape is ignored, so RunModal's own done(-1) ends the show.
                  Press(Qt::Key_Escape);
                  stayedOpen = dlg->isVisible();
              }),
              -1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(browser.pages.isEmpty());
}

// Every way out ends the modal show with OK's result.
TEST_F(About, OkEnterOnOkAndTheCloseBoxCloseTheDialogAlike) {
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"OK clicked", [&] { QTest::mouseClick(dlg->OKButton, Qt::LeftButton); }},
        {"Enter on OK",
         [&] {
             dlg->OKButton->setFocus();
             Press(Qt::Key_Return);
         }},
        {"close box", [&] { PressCloseBox(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // All three ways run on the same dialog in turn, each expected to give QDialog::Accepted.
        EXPECT_EQ(RunModal(way.close), QDialog::Accepted);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(browser.pages.isEmpty());
    }
}

TEST_F(About, TabGoesBetweenTheTwoButtonsOnly) {
    std::vector<QWidget*> order;
    RunModal([&] {
        // Four presses make two full rounds, showing that Tab wraps around with just two stops.
        for (int i = 0; i < 4; ++i) {
            order.push_back(QApplication::focusWidget());
            Press(Qt::Key_Tab);
        }
    });
    EXPECT_EQ(order,
              (std::vector<QWidget*>{dlg->btDoacao, dlg->OKButton, dlg->btDoacao, dlg->OKButton}));
}

TEST_F(About, FocusComesBackToTheButtonThatLastHadIt) {
    RunModal([&] {
        EXPECT_EQ(QApplication::focusWidget(), dlg->btDoacao);
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dlg->OKButton);
        // Closed while OK has the focus, which the next show is expected to bring back.
        PressCloseBox();
    });
    QWidget* focused = nullptr;
    // Enter now presses OK, which has the focus again.
    EXPECT_EQ(RunModal([&] {
                  focused = QApplication::focusWidget();
                  Press(Qt::Key_Return);
              }),
              QDialog::Accepted);
    EXPECT_EQ(focused, dlg->OKButton);
    EXPECT_TRUE(browser.pages.isEmpty());
}

TEST_F(About, OkTakesEnterWhenNoButtonHasTheFocus) {
    EXPECT_EQ(RunModal([&] {
                  dlg->btDoacao->clearFocus();
                  // With the focus cleared no widget has it, so Return can reach only the default
                  // button.
                  EXPECT_EQ(QApplication::focusWidget(), nullptr);
                  Press(Qt::Key_Return);
              }),
              QDialog::Accepted);
    EXPECT_TRUE(browser.pages.isEmpty());
}

TEST_F(About, CentredOnTheFirstShowThenBackWhereItWasLeft) {
    // On the screen's centre, not the main window's.
    form->move(0, 0);
    QRect first;
    RunModal([&] {
        first = dlg->geometry();
        // Dragged by the user: the window system moves it.
        dlg->windowHandle()->setPosition(dlg->windowHandle()->position() + QPoint(-150, 90));
        QTRY_COMPARE(dlg->pos(), first.topLeft() + QPoint(-150, 90));
        PressCloseBox();
    });
    const QRect screen = form->screen()->availableGeometry();
    // The client area sits at the centre, give or take the window frame.
    EXPECT_LE((first.center() - screen.center()).manhattanLength(), 40);

    QPoint second;
    RunModal([&] { second = dlg->pos(); });
    // The second show keeps the moved position instead of centring again.
    EXPECT_EQ(second, first.topLeft() + QPoint(-150, 90));
}

TEST_F(About, LinkAndDonationButtonOpenTheirPageEveryTimeAndStayOpen) {
    bool stayedOpen = false;
    RunModal([&] {
        // Two clicks on each opener show that every click requests its page again.
        QTest::mouseClick(dlg->Label1, Qt::LeftButton);
        QTest::mouseClick(dlg->Label1, Qt::LeftButton);
        // This click and the right click below add nothing, so exactly four pages are expected.
        QTest::mouseClick(dlg->ProductName, Qt::LeftButton); // not a link
        QTest::mouseClick(dlg->Label1, Qt::RightButton);
        QTest::mouseClick(dlg->btDoacao, Qt::LeftButton);
        QTest::mouseClick(dlg->btDoacao, Qt::LeftButton);
        stayedOpen = dlg->isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(browser.pages, (QStringList{maker, maker, donation, donation}));
    // The class constants must match the pages the fixture expects.
    EXPECT_EQ(QString::fromLatin1(TfrmAbout::MakerPage), maker);
    EXPECT_EQ(QString::fromLatin1(TfrmAbout::DonationPage), donation);
}

} // namespace

#include "test_about.moc"
