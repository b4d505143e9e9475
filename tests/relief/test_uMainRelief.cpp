// "Gerar 3d" and "Salvar STL" from the window: status line, enabled states, the
// mesh's replacement, the error boxes and the question before replacing a file.
#include "GuiFixture.h"
#include "WorkedExample.h"

#include "widgets/Question.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkCellArray.h>
#include <vtkPolyData.h>

namespace {

class ReliefWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        plat::AskYesNoHook = [this](const QString& text) {
            questions << text;
            return answerYes;
        };
        form->pw->setCurrentIndex(1);
    }
    void TearDown() override {
        plat::AskYesNoHook = nullptr;
        GuiTest::TearDown();
    }

    // What opening a picture leaves: the picture shown, the parameters and
    // "Gerar 3d" usable, "Salvar STL" not yet.
    void ShowPicture(const plat::TBitmap32& picture) {
        form->image->Bitmap().Assign(picture);
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->edtLargura, form->edtAltura, form->edtZ,
                                             form->edtEspessura, form->edtBorda, form->btnGerar})
            w->setEnabled(true);
        form->btnSalvar->setEnabled(false);
        form->SalvarSTL1->setEnabled(false);
    }
    void SetParameters(const char* largura, const char* z, const char* espessura,
                       const char* borda) {
        form->edtLargura->setText(QString::fromUtf8(largura));
        form->edtZ->setText(QString::fromUtf8(z));
        form->edtEspessura->setText(QString::fromUtf8(espessura));
        form->edtBorda->setText(QString::fromUtf8(borda));
    }
    // The worked example: 6 x 3 pixels, 60 mm wide.
    void ShowWorkedExample() {
        ShowPicture(WorkedExample());
        SetParameters("60", "2", "0,25", "0");
    }
    void Generate() { QTest::mouseClick(form->btnGerar, Qt::LeftButton); }
    void Save() { QTest::mouseClick(form->btnSalvar, Qt::LeftButton); }
    static QString Read(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromLatin1(f.readAll());
    }

    QStringList questions;
    bool answerYes = false;
    QTemporaryDir dir;
};

TEST_F(ReliefWindow, GenerateBuildsTheMeshAndEnablesSaving) {
    ShowWorkedExample();
    Generate();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    ASSERT_TRUE(form->polydata);
    EXPECT_EQ(form->polydata->GetNumberOfPoints(), 110);
    EXPECT_EQ(form->polydata->GetStrips()->GetNumberOfCells(), 60);
    double bounds[6];
    form->polydata->GetBounds(bounds);
    EXPECT_EQ(bounds[1], 50);
    EXPECT_EQ(bounds[3], 20);
    EXPECT_TRUE(form->btnSalvar->isEnabled());
    EXPECT_TRUE(form->SalvarSTL1->isEnabled());
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_FALSE(form->tmStatus->isActive());

    // The height field plays no part.
    vtkSmartPointer<vtkPolyData> first = form->polydata;
    form->edtAltura->setText("999");
    Generate();
    ASSERT_TRUE(form->polydata);
    EXPECT_NE(form->polydata.Get(), first.Get());
    double again[6];
    form->polydata->GetBounds(again);
    EXPECT_EQ(std::vector<double>(again, again + 6), std::vector<double>(bounds, bounds + 6));
}

// The first bad text in the order width, depth, thickness, border is reported;
// the previous mesh and the enabled states stay, the status line keeps running.
TEST_F(ReliefWindow, ConversionErrorsInTheirOrderKeepThePreviousMesh) {
    ShowWorkedExample();
    Generate();
    const vtkSmartPointer<vtkPolyData> previous = form->polydata;
    ASSERT_TRUE(previous);
    struct Case {
        const char *largura, *z, *espessura, *borda, *error;
    } cases[] = {
        {"1,2,3", "", "a", "", "'1,2,3' is not a valid floating point value"},
        {"60", "", "a", "", "'' is not a valid floating point value"},
        {"60", "2", "a", ",,", "'a' is not a valid floating point value"},
        {"60", "2", "0,25", ",,", "',,' is not a valid floating point value"},
        {"60", "2", "0,25", "", "'' is not a valid floating point value"},
        {"60", "1E308", "0,25", "0", "Floating point overflow"},
    };
    for (const auto& k : cases) {
        errors.clear();
        SetParameters(k.largura, k.z, k.espessura, k.borda);
        Generate();
        EXPECT_EQ(errors, QStringList{k.error});
        EXPECT_EQ(form->polydata.Get(), previous.Get());
        EXPECT_TRUE(form->btnSalvar->isEnabled());
        EXPECT_EQ(form->StatusText(), "Gerando 3d");
        EXPECT_TRUE(form->tmStatus->isActive());
    }
    // The next good generation ends the status line.
    SetParameters("60", "2", "0,25", "0");
    Generate();
    EXPECT_NE(form->polydata.Get(), previous.Get());
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_FALSE(form->tmStatus->isActive());
}

// A plate without volume or turned inside out, as a language file may put into
// an edit, is refused before the border is read, like a bad text.
TEST_F(ReliefWindow, PlatesWithoutVolumeAreRefusedAndKeepThePreviousMesh) {
    ShowWorkedExample();
    Generate();
    const vtkSmartPointer<vtkPolyData> previous = form->polydata;
    ASSERT_TRUE(previous);
    struct Case {
        const char *largura, *z, *espessura, *error;
    } cases[] = {
        {"0", "2", "0,25", "A largura precisa ser maior que zero para gerar o relevo."},
        {"-5", "2", "0,25", "A largura precisa ser maior que zero para gerar o relevo."},
        {"60", "-5", "0,25", "Z não pode ser negativo para gerar o relevo."},
        {"60", "2", "-0,25", "A espessura não pode ser negativa para gerar o relevo."},
        {"60", "2", "0", "A espessura precisa ser maior que zero para gerar o relevo."},
        {"60", "0", "0", "A espessura precisa ser maior que zero para gerar o relevo."},
        {"60", "2", "0,0000000000000000000000000000000000000000000001",
         "A espessura é pequena demais para gerar o relevo."},
    };
    for (const auto& k : cases) {
        errors.clear();
        SetParameters(k.largura, k.z, k.espessura, "");
        Generate();
        EXPECT_EQ(errors, QStringList{QString::fromUtf8(k.error)}) << k.largura << " " << k.z;
        EXPECT_EQ(form->polydata.Get(), previous.Get());
        EXPECT_TRUE(form->btnSalvar->isEnabled());
        EXPECT_EQ(form->StatusText(), "Gerando 3d");
        EXPECT_TRUE(form->tmStatus->isActive());
    }
    // A flat plate of the minimum thickness is still a solid.
    errors.clear();
    SetParameters("60", "0", "0,25", "0");
    Generate();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_NE(form->polydata.Get(), previous.Get());
    EXPECT_EQ(form->StatusText(), "");
}

TEST_F(ReliefWindow, PicturesTooSmallAreRefusedBeforeTheBorderIsRead) {
    ShowWorkedExample();
    form->edtBorda->setText("");
    struct Case {
        int w, h;
        const char* error;
    } cases[] = {
        {0, 3, "Floating point division by zero"},
        {1, 5,
         "A imagem precisa ter pelo menos 2 pixels de largura e 2 de altura para gerar o "
         "relevo."},
        {7, 1,
         "A imagem precisa ter pelo menos 2 pixels de largura e 2 de altura para gerar o "
         "relevo."},
    };
    for (const auto& k : cases) {
        errors.clear();
        ShowPicture(plat::TBitmap32(k.w, k.h));
        Generate();
        EXPECT_EQ(errors, QStringList{k.error}) << k.w << "x" << k.h;
        EXPECT_FALSE(form->polydata);
        EXPECT_FALSE(form->btnSalvar->isEnabled());
    }
}

TEST_F(ReliefWindow, SaveAppendsTheExtensionAndEndsWithArquivoSalvo) {
    ShowWorkedExample();
    Generate();
    AnswerDialogs({dir.filePath("rosto")});
    Save();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(dialogFilters, QStringList{"STL|*.stl"});
    const QString text = Read(dir.filePath("rosto.stl"));
    EXPECT_EQ(text.count("facet normal"), 60);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(form->StatusText(), "Arquivo salvo");
    EXPECT_FALSE(form->tmStatus->isActive());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"rosto.stl"});

    // The menu entry does the same; a cancelled dialog touches nothing.
    AnswerDialogs({dir.filePath("copia.stl")});
    form->SalvarSTL1->trigger();
    EXPECT_EQ(Read(dir.filePath("copia.stl")), text);
    AnswerDialogs({""});
    form->edtLargura->setText("x");
    Save();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(form->StatusText(), "Arquivo salvo");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"copia.stl", "rosto.stl"}));
}

// The one question is the program's, about the path it writes.
TEST_F(ReliefWindow, AsksOnceBeforeReplacingTheFileItWrites) {
    ShowWorkedExample();
    Generate();
    const QString target = dir.filePath("rosto.stl");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    answerYes = false;
    AnswerDialogs({dir.filePath("rosto")});
    Save();
    EXPECT_EQ(questions,
              QStringList{QString("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(target)});
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_FALSE(form->tmStatus->isActive());

    answerYes = true;
    AnswerDialogs({dir.filePath("rosto")});
    Save();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Read(target).count("facet normal"), 60);
    EXPECT_EQ(form->StatusText(), "Arquivo salvo");

    AnswerDialogs({target});
    Save();
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(questions.last(), questions.first());
    EXPECT_TRUE(errors.isEmpty());

    // A name nothing stands at is not asked about.
    AnswerDialogs({dir.filePath("novo")});
    Save();
    EXPECT_EQ(questions.size(), 3);
}

// The real save dialog: a typed name is answered by the program alone, with
// one question naming the file it writes, never the name typed.
TEST_F(ReliefWindow, TheSaveDialogLeavesTheQuestionToTheProgram) {
    ShowWorkedExample();
    Generate();
    for (const char* name : {"rosto", "rosto.stl"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    plat::TFileDialog::ExecuteHook = nullptr;
    answerYes = true;

    struct Case {
        const char* typed;
        QStringList asked; // by the program, about these files
    } cases[] = {
        {"rosto", {"rosto.stl"}},
        {"rosto.stl", {"rosto.stl"}},
        {"novo", {}},
    };
    for (const Case& k : cases) {
        questions.clear();
        // What the dialog asks, answered yes; the name typed once the dialog is up.
        QStringList dialogAsked;
        bool typed = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                dialogAsked << box->text();
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            } else if (auto* shown = qobject_cast<QFileDialog*>(modal); shown && !typed) {
                typed = true;
                shown->setDirectory(dir.path());
                auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(edit, nullptr);
                edit->setText(QString::fromUtf8(k.typed));
                // Later, so that a question it brings up finds this timer free to answer it.
                QMetaObject::invokeMethod(
                    edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); }, Qt::QueuedConnection);
            }
        });
        driver.start();
        Save();
        driver.stop();
        EXPECT_TRUE(typed) << k.typed;
        EXPECT_EQ(dialogAsked.join("; ").toStdString(), "") << k.typed;
        QStringList expected;
        for (const QString& name : k.asked)
            expected << QString("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                            .arg(dir.filePath(name));
        EXPECT_EQ(questions.join("; ").toStdString(), expected.join("; ").toStdString()) << k.typed;
        EXPECT_EQ(Read(dir.filePath("rosto")), "old") << k.typed;
        EXPECT_EQ(form->StatusText(), "Arquivo salvo") << k.typed;
    }
    EXPECT_EQ(Read(dir.filePath("rosto.stl")).count("facet normal"), 60);
    EXPECT_EQ(Read(dir.filePath("novo.stl")).count("facet normal"), 60);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

TEST_F(ReliefWindow, AFailedSaveShowsTheReasonAndLeavesTheStatusRunning) {
    ShowWorkedExample();
    Generate();
    const QString path = dir.filePath("faltando/rosto");
    AnswerDialogs({path});
    Save();
    EXPECT_EQ(
        errors,
        QStringList{QString("Cannot create file \"%1.stl\". No such file or directory").arg(path)});
    EXPECT_EQ(form->StatusText(), "Salvando arquivo STL");
    EXPECT_TRUE(form->tmStatus->isActive());
}

TEST_F(ReliefWindow, NamesOutsideAsciiReachTheFileSystemUnchanged) {
    ShowWorkedExample();
    Generate();
    AnswerDialogs({dir.filePath("relevo coração ñ")});
    Save();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"relevo coração ñ.stl"});
}

// Without a mesh there is nothing to save: no dialog, and the status line stays as it was.
TEST_F(ReliefWindow, SaveWithoutAMeshDoesNothing) {
    ASSERT_FALSE(form->polydata);
    AnswerDialogs({dir.filePath("vazio")});
    form->btnSalvarClick();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_TRUE(dialogFilters.isEmpty());
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_FALSE(form->tmStatus->isActive());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A close already queued when the save begins runs in the begin step and releases the
// mesh; the save then writes nothing and stops the status line instead of leaving it ticking.
TEST_F(ReliefWindow, AMeshReleasedDuringTheBeginStepEndsTheStatusLine) {
    ShowWorkedExample();
    Generate();
    ASSERT_TRUE(form->polydata);
    const QString path = dir.filePath("rosto");
    plat::TFileDialog::ExecuteHook = [this, path](plat::TFileDialog& dialog) {
        dialog.FileName = path;
        QMetaObject::invokeMethod(form->Fechar1, "trigger", Qt::QueuedConnection);
        return true;
    };
    Save();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_FALSE(form->polydata);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->tmStatus->isActive());
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
