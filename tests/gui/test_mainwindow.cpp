// The main window as it starts, its menu, its close and the status line.
#include "GuiFixture.h"

#include "uAbout.h"

#include "numbers/Exceptions.h"
#include "numbers/Numbers.h"
#include "widgets/Application.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <vtkPolyData.h>

namespace {

using MainWindow = GuiTest;

TEST_F(MainWindow, StartsWithOnlyTheOpeningControlsUsable) {
    EXPECT_EQ(form->windowTitle(), "Soravels");
    EXPECT_EQ(TestApp().Title, "Saorvels");
    // Only the central widget and the status bar are counted toward 600; the menu bar is left out.
    EXPECT_EQ(form->centralWidget()->height() + form->StatusBar1->height(), 600);
    EXPECT_EQ(form->width(), 800);
    EXPECT_EQ(form->pw->currentIndex(), 0);
    EXPECT_EQ(form->pw->tabText(0), "Imagem");
    EXPECT_EQ(form->pw->tabText(1), "3D - STL");

    EXPECT_TRUE(form->btAbrirImagem->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->rgProporcao, form->gbAjustes, form->edtLargura, form->edtAltura, form->edtZ,
             form->edtEspessura, form->edtBorda, form->btnGerar, form->btnSalvar})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Inside the disabled group box, enabled but unusable.
    EXPECT_TRUE(form->btNegativo->isEnabledTo(form->gbAjustes));
    EXPECT_FALSE(form->btNegativo->isEnabled());
    EXPECT_FALSE(form->tbContraste->isEnabled());

    EXPECT_TRUE(form->AbrirImagem1->isEnabled());
    EXPECT_FALSE(form->SalvarSTL1->isEnabled());
    EXPECT_TRUE(form->Idioma1->menuAction()->isEnabled());
    EXPECT_TRUE(form->Fechar1->isEnabled());
    EXPECT_TRUE(form->Sobre1->isEnabled());
    EXPECT_FALSE(form->tmStatus->isActive());
    EXPECT_EQ(form->StatusText(), "");
}

TEST_F(MainWindow, ControlsHoldTheirStartingTextsAndRanges) {
    EXPECT_EQ(form->edtcontraste->text(), "0");
    EXPECT_EQ(form->edtBrilho->text(), "0");
    EXPECT_EQ(form->edtGama->text(), "1");
    EXPECT_EQ(form->edtBinary->text(), "0");
    EXPECT_EQ(form->tbBinary->value(), 128);

    struct Range {
        QSlider* bar;
        int lo, hi, pos, tick;
    };
    // Each row gives the slider, its minimum, maximum, starting value and tick interval.
    for (auto r :
         {Range{form->tbContraste, -100, 100, 0, 10}, Range{form->tbBriho, -100, 100, 0, 10},
          Range{form->tbGrama, 0, 500, 100, 25}, Range{form->tbBinary, 0, 255, 128, 10}}) {
        EXPECT_EQ(r.bar->minimum(), r.lo);
        EXPECT_EQ(r.bar->maximum(), r.hi);
        EXPECT_EQ(r.bar->value(), r.pos);
        EXPECT_EQ(r.bar->tickInterval(), r.tick);
    }
    EXPECT_EQ(form->rgProporcao->title(), "Proporção máxima em Pixeis");
    EXPECT_EQ(form->rgProporcao->Items(), (QStringList{"500", "1000"}));
    EXPECT_EQ(form->rgProporcao->ItemIndex(), 0);
    EXPECT_EQ(form->GroupBox1->title(), "Parametros ");
    EXPECT_EQ(form->edtLargura->text(), "100");
    EXPECT_EQ(form->edtAltura->text(), "100");
    EXPECT_EQ(form->edtZ->text(), "2");
    // The starting texts use the decimal comma that form creation sets, as the test below checks.
    EXPECT_EQ(form->edtEspessura->text(), "0,25");
    EXPECT_EQ(form->edtBorda->text(), "0");
    EXPECT_EQ(form->btnGerar->text(), "Gerar 3d");
    EXPECT_EQ(form->btnSalvar->text(), "Salvar STL");
    EXPECT_EQ(form->gbAjustes->title(), "Ajustes");
    EXPECT_EQ(form->Iniciar1->title(), "&Iniciar");
    EXPECT_EQ(form->AbrirImagem1->text(), "&Abrir Imagem");
    EXPECT_EQ(form->SalvarSTL1->text(), "Sal&var STL");
    EXPECT_EQ(form->Idioma1->title(), "Idioma");
    EXPECT_EQ(form->Fechar1->text(), "&Fechar");
    EXPECT_EQ(form->Sobre1->text(), "&Sobre");
}

TEST_F(MainWindow, MenuHoldsItsEntriesInOrder) {
    const auto bar = form->MainMenu1->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0], form->Iniciar1->menuAction());
    EXPECT_EQ(bar[1], form->Sobre1);
    const auto entries = form->Iniciar1->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0], form->AbrirImagem1);
    EXPECT_EQ(entries[1], form->SalvarSTL1);
    EXPECT_EQ(entries[2], form->Idioma1->menuAction());
    EXPECT_EQ(entries[3], form->Fechar1);
}

TEST_F(MainWindow, KeyboardOrderFollowsTheLayout) {
    std::vector<QString> order;
    // Walks the focus chain once around, from the open-image button back to it, and collects
    // object names.
    for (QWidget* x = form->btAbrirImagem->nextInFocusChain(); x != form->btAbrirImagem;
         x = x->nextInFocusChain())
        order.push_back(x->objectName());
    auto pos = [&](const char* name) {
        // A name that is not in the chain gives order.size(), so it compares as coming last.
        return std::find(order.begin(), order.end(), QString(name)) - order.begin();
    };
    EXPECT_LT(pos("tbContraste"), pos("edtcontraste"));
    EXPECT_LT(pos("edtBinary"), pos("btnRestaurar"));
    EXPECT_LT(pos("btnRestaurar"), pos("btNegativo"));
    // The radio group's buttons appear as rgProporcao_item0 and rgProporcao_item1.
    EXPECT_LT(pos("btNegativo"), pos("rgProporcao_item0"));
    EXPECT_LT(pos("rgProporcao_item1"), pos("btnGerar"));
    EXPECT_LT(pos("btnGerar"), pos("btnSalvar"));
    EXPECT_LT(pos("btnSalvar"), pos("edtLargura"));
    EXPECT_LT(pos("edtEspessura"), pos("edtBorda"));
}

TEST_F(MainWindow, FormCreateSetsTheDecimalCommaAndEmptyBitmaps) {
    EXPECT_EQ(plat::FormatSettings.DecimalSeparator, ',');
    // "1,5" parses to 1.5 only with the comma as decimal separator.
    EXPECT_EQ(plat::StrToFloat("1,5"), 1.5);
    EXPECT_FALSE(form->bNegativo);
    for (auto* b : {form->srcOr.get(), form->dst.get(), form->src.get(), form->srcInicia.get(),
                    form->src_or.get()}) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Width(), 0);
        EXPECT_EQ(b->Height(), 0);
    }
    EXPECT_FALSE(form->polydata);
}

TEST_F(MainWindow, ClosingReleasesTheMeshAndTheBitmaps) {
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    form->polydata = mesh;
    // Two references: the local mesh and the form's polydata.
    ASSERT_EQ(mesh->GetReferenceCount(), 2);
    form->Fechar1->trigger();
    EXPECT_FALSE(form->isVisible());
    // Closing must drop the form's reference, leaving only the local one.
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
    EXPECT_EQ(form->src, nullptr);
    EXPECT_EQ(form->src_or, nullptr);
}

TEST_F(MainWindow, CloseBoxEndsTheProgramLikeFechar) {
    form->close();
    EXPECT_FALSE(form->isVisible());
    // The close box releases srcInicia as Fechar would.
    EXPECT_EQ(form->srcInicia, nullptr);
}

TEST_F(MainWindow, SobreShowsTheAboutDialogModally) {
    bool wasModal = false;
    // Runs inside the dialog's own loop, once the dialog is there.
    QTimer::singleShot(0, form, [&] {
        (void)QTest::qWaitFor([] { return frmAbout->isVisible(); });
        wasModal = frmAbout->isVisible() && frmAbout->isModal();
        frmAbout->close();
    });
    // The dialog must be hidden before the menu entry is used.
    EXPECT_FALSE(frmAbout->isVisible());
    form->Sobre1->trigger();
    EXPECT_TRUE(wasModal);
}

TEST_F(MainWindow, LexiconGivesItsDesignTexts) {
    // Indexes 0 to 5 give the design texts in this order.
    const char* texts[] = {"Gerando 3d", "Salvando arquivo STL",  "Arquivo salvo",
                           "Versão",     "Software de uso livre", "Faça uma doação"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->DesignedLexicon1.GetItem(i), texts[i]);
    // Indexes outside 0..5 give an empty string.
    EXPECT_EQ(form->DesignedLexicon1.GetItem(6), "");
    EXPECT_EQ(form->DesignedLexicon1.GetItem(-1), "");
}

// The status text after a failed generation gathers 1, 3, 6, ... 55 dots.
TEST_F(MainWindow, FailedOperationLeavesTheDotsGathering) {
    // The number of dots grows by the tick's number: 1, 3, 6, ... up to 55 at tick 10. It stays 55
    // at tick 11 and is 56 at tick 12.
    form->StatusBegin(0);
    EXPECT_EQ(form->StatusText(), "Gerando 3d");
    EXPECT_TRUE(form->tmStatus->isActive());
    int expected = 0;
    for (int tick = 1; tick <= 12; ++tick) {
        form->tmStatusTimer();
        if (tick <= 10) expected += tick;
        if (tick == 12) expected += 1;
        EXPECT_EQ(form->StatusText(), "Gerando 3d" + QString(expected, '.')) << "tick " << tick;
    }
    // The next begin step starts over; its end step stops the timer.
    form->StatusBegin(0);
    EXPECT_EQ(form->StatusText(), "Gerando 3d");
    form->StatusEndGeneration();
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_FALSE(form->tmStatus->isActive());
}

TEST_F(MainWindow, TheTimerTicksOnItsOwnWhileAFailureLeftItRunning) {
    // Index 1 starts the save text. Nothing calls the timer's handler here, so the wait passes
    // only if the timer ticks through the event loop and adds a dot.
    form->StatusBegin(1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return form->StatusText().startsWith("Salvando arquivo STL.");
    })) << form->StatusText().toStdString();
    form->StatusEndSave();
    EXPECT_EQ(form->StatusText(), "Arquivo salvo");
    EXPECT_FALSE(form->tmStatus->isActive());
}

TEST_F(MainWindow, StatusTextIsBoundedWithoutChangingTheFirstTicks) {
    form->StatusBegin(0);
    // After 500 ticks the text is cut to MaxStatusLength, yet it still starts with the first
    // ticks' dots.
    for (int i = 0; i < 500; ++i)
        form->tmStatusTimer();
    EXPECT_EQ(form->StatusText().size(), TfrmMain::MaxStatusLength);
    EXPECT_TRUE(form->StatusText().startsWith("Gerando 3d..."));
}

// Any error that leaves a handler reaches the error box; the window stays.
TEST_F(MainWindow, ErrorInAHandlerReachesTheErrorBox) {
    QPushButton thrower("boom", form);
    // "1,2,3" is no number under the decimal comma, so StrToFloat throws out of the slot.
    QObject::connect(&thrower, &QPushButton::clicked, [] { plat::StrToFloat("1,2,3"); });
    thrower.show();
    // A real mouse click, so the error leaves the slot from an input event.
    QTest::mouseClick(&thrower, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "'1,2,3' is not a valid floating point value");
    EXPECT_TRUE(form->isVisible());
    // A second click reports again, so the first error did not stop the handler from working.
    QTest::mouseClick(&thrower, Qt::LeftButton);
    EXPECT_EQ(errors.size(), 2);
}

} // namespace
