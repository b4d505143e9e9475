// An error raised by a handler bound to a signal is shown once in the error box and
// stops at that handler: the signal's later slots still run, whether the signal was
// emitted from an input event or straight from code.
#include "GuiFixture.h"

#include "lang/qt/LangClient.h"
#include "lang/qt/LangEditor.h"
#include "numbers/Exceptions.h"
#include "widgets/Application.h"

#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>

namespace {

using plat::TLangEditor;

// How the signal is emitted: straight from code, or from the event loop.
enum class Route { Direct, EventLoop };

// Emits through the route; returns once the emission is over.
void Emit(Route route, const std::function<void()>& fire) {
    if (route == Route::Direct) {
        fire();
        return;
    }
    bool started = false;
    QTimer::singleShot(0, [&] {
        started = true;
        fire();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return started; }));
}

class HandlerErrors;

struct ErrorCase {
    const char* name;
    // The expected message, whole or its start.
    const char* message;
    bool wholeMessage;
    // Makes the program's handler fail, adds a later slot counting into laterRuns,
    // and emits the signal through the route.
    void (*run)(HandlerErrors& t, Route route);
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(Route route, std::ostream* os) {
    *os << (route == Route::Direct ? "Direct" : "EventLoop");
}

class HandlerErrors : public GuiTest,
                      public ::testing::WithParamInterface<std::tuple<ErrorCase, Route>> {
protected:
    void TearDown() override {
        TLangEditor::AskNameHook = nullptr;
        TLangEditor::ExecuteHook = nullptr;
        GuiTest::TearDown();
    }

public:
    TfrmMain* Form() const { return form; }
    int laterRuns = 0;
};

void GenerateWithBadWidth(HandlerErrors& t, Route route) {
    TfrmMain* form = t.Form();
    form->image->Bitmap().Assign(plat::TBitmap32(6, 3));
    form->btnGerar->setEnabled(true);
    form->edtLargura->setText("1,2,3");
    QObject::connect(form->btnGerar, &QPushButton::clicked, [&t] { ++t.laterRuns; });
    Emit(route, [form] { form->btnGerar->click(); });
}

void SizeChoiceThatIsNoNumber(HandlerErrors& t, Route route) {
    TfrmMain* form = t.Form();
    *form->srcInicia = plat::TBitmap32(4, 4);
    form->rgProporcao->SetItems({"abc", "1000"});
    form->rgProporcao->SetItemIndex(1);
    form->rgProporcao->setEnabled(true);
    QRadioButton* first = form->rgProporcao->Button(0);
    QObject::connect(first->group(), &QButtonGroup::idToggled, [&t](int id, bool checked) {
        if (id == 0 && checked) ++t.laterRuns;
    });
    Emit(route, [first] { first->click(); });
}

void CreateLanguageWithHostileName(HandlerErrors& t, Route route) {
    TLangEditor::AskNameHook = [](QString& name) {
        name = "../x";
        return true;
    };
    QAction* create = nullptr;
    for (QAction* a : t.Form()->Idioma1->actions())
        if (a->text() == plat::TLangManClient::CreateCaption) create = a;
    ASSERT_NE(create, nullptr);
    QObject::connect(create, &QAction::triggered, [&t] { ++t.laterRuns; });
    Emit(route, [create] { create->trigger(); });
}

void SaveLanguageWithHostileName(HandlerErrors& t, Route route) {
    TLangEditor::AskNameHook = [](QString& name) {
        name = "Deutsch";
        return true;
    };
    TLangEditor::ExecuteHook = [&t, route](TLangEditor& editor) {
        editor.NameEdit()->setText("../../evil");
        QPushButton* save = editor.SaveButton();
        QObject::connect(save, &QPushButton::clicked, [&t] { ++t.laterRuns; });
        Emit(route, [save] { save->click(); });
        EXPECT_TRUE(editor.isVisible());
    };
    t.Form()->LangManClient1->CreateLanguage();
}

const ErrorCase errorCases[] = {
    {"GerarWithBadWidth", "'1,2,3' is not a valid floating point value", true,
     GenerateWithBadWidth},
    {"SizeChoiceNotANumber", "'abc' is not a valid integer value", true, SizeChoiceThatIsNoNumber},
    {"CreateLanguageMenu", "Invalid language name \"../x\"", false, CreateLanguageWithHostileName},
    {"LanguageEditorSave", "Invalid language name \"../../evil\"", false,
     SaveLanguageWithHostileName},
};

TEST_P(HandlerErrors, ShownOnceAndTheLaterSlotsStillRun) {
    const auto& [c, route] = GetParam();
    c.run(*this, route);
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    if (c.wholeMessage)
        EXPECT_EQ(errors[0], c.message);
    else
        EXPECT_TRUE(errors[0].startsWith(c.message)) << errors[0].toStdString();
    EXPECT_EQ(laterRuns, 1);
    EXPECT_TRUE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Connections, HandlerErrors,
                         ::testing::Combine(::testing::ValuesIn(errorCases),
                                            ::testing::Values(Route::Direct, Route::EventLoop)),
                         [](const ::testing::TestParamInfo<std::tuple<ErrorCase, Route>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Route::Direct ? "_Direct"
                                                                              : "_EventLoop");
                         });

// A failing first slot of a signal bound through the wrapper leaves the others
// to run, and the error shows the message the event handler's backstop would.
using GuardedSlots = GuiTest;

TEST_F(GuardedSlots, ReportEveryKindOfErrorAndLeaveTheOthersToRun) {
    QPushButton button("x", form);
    int after = 0;
    QObject::connect(&button, &QPushButton::clicked,
                     plat::Guarded([] { throw plat::EConvertError("first"); }));
    QObject::connect(&button, &QPushButton::clicked, plat::Guarded([](bool checked) {
        if (!checked) throw std::bad_alloc();
    }));
    QObject::connect(&button, &QPushButton::clicked, plat::Guarded([] { throw 42; }));
    QObject::connect(&button, &QPushButton::clicked, [&after] { ++after; });
    button.click();
    EXPECT_EQ(errors, (QStringList{"first", "Out of memory", "Unknown error"}));
    EXPECT_EQ(after, 1);
}

} // namespace
