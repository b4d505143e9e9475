// Opening and fitting a picture in the main window, and the tone sliders.
#include "BmpFile.h"
#include "GuiFixture.h"
#include "MetafileFiles.h"

#include "im_Basic.h"
#include "imageio/MetafileReader.h"

#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <vtkPolyData.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using plat::TBitmap32;

// A picture whose every pixel differs from its neighbours, alpha included.
TBitmap32 Picture(int w, int h, uint8_t alpha = 200) {
    // The uint8_t casts wrap each channel at 256. For example, x = 40, y = 0 gives red 280 - 256 =
    // 24.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(
                x, y,
                plat::Color32(uint8_t(x * 7 + y), uint8_t(y * 5 + 3), uint8_t((x + y) * 3), alpha));
    return b;
}

// Every pixel opaque black, as a cleared picture is.
bool AllBlack(const TBitmap32& b) {
    // Whole 32-bit values are compared, so alpha must be 0xFF as well.
    for (int64_t i = 0; i < b.PixelCount(); ++i)
        if (b.Bits()[i] != plat::clBlack32) return false;
    return true;
}

// Takes its copy by value and returns it changed, leaving the caller's picture untouched.
TBitmap32 WithOpaqueAlpha(TBitmap32 b, bool negative = false) {
    for (int64_t i = 0; i < b.PixelCount(); ++i)
        b.Bits()[i] = ((negative ? ~b.Bits()[i] : b.Bits()[i]) & 0x00FFFFFFu) | 0xFF000000u;
    return b;
}

class Pictures : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    QString WriteFile(const QString& name, const TBitmap32& picture) {
        const QString path = dir.filePath(name);
        // The BMP keeps no alpha, so tests that open a written file build it with alpha 255 to
        // make the loaded picture equal the written one.
        testing_bmp::WriteBmp(path.toStdString(), picture);
        return path;
    }

    // Through the button, so that errors reach the error box.
    void Open(const QString& path) {
        // Queued before the click, so the answer is already there when the click asks for a file.
        AnswerDialogs({path});
        QTest::mouseClick(form->btAbrirImagem, Qt::LeftButton);
    }

    // Fits a picture as if it had been loaded, without a file.
    void FitAt(int maxSize, const TBitmap32& picture) {
        *form->srcInicia = picture;
        // Only the two built-in choices are meant: 500 selects item 0, and any other value selects
        // item 1.
        form->rgProporcao->SetItemIndex(maxSize == 500 ? 0 : 1);
        // Called directly, as the choice's click handler would be, to refit srcInicia.
        form->rgProporcaoClick();
    }

    // The bitmap of the image control, which is the picture on screen.
    TBitmap32& Shown() { return form->image->Bitmap(); }

    // Each setValue runs its slider's handler only when the position actually changes.
    void Slide(int c, int b, int g) {
        form->tbContraste->setValue(c);
        form->tbBriho->setValue(b);
        form->tbGrama->setValue(g);
    }

    QTemporaryDir dir;
};

struct FitCase {
    int w, h, maxSize;
    int fittedW, fittedH;
};

TEST_F(Pictures, FittingShrinksToTheSinglePrecisionSizeAndCopiesWhatFits) {
    // For example, 501 x 375 scales by 500/501 to a height of 374.25, giving 374. 1000 x 5 and
    // 1000 x 3 give 2.5 and 1.5, and both are expected as 2. 720 x 342 and 808 x 101 give exactly
    // 237.5 and 62.5 but are expected as 237 and 63. The expected sizes follow the
    // single-precision result named in the test, not one fixed rule for halves.
    const FitCase cases[] = {
        {500, 375, 500, 500, 375}, {1000, 500, 1000, 1000, 500}, {501, 375, 500, 500, 374},
        {600, 600, 500, 500, 500}, {375, 1000, 500, 188, 500},   {1000, 5, 500, 500, 2},
        {1000, 3, 500, 500, 2},    {720, 342, 500, 500, 237},    {808, 101, 500, 500, 63},
        {1000, 1, 500, 500, 0},    {1, 1000, 500, 0, 500},       {20, 1000, 1000, 20, 1000},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.maxSize);
        const TBitmap32 picture = Picture(c.w, c.h);
        FitAt(c.maxSize, picture);
        // All four bitmaps must equal srcOr, so the fit gives every one of them the same fitted
        // copy.
        for (const TBitmap32* b : {form->srcOr.get(), form->src.get(), form->dst.get(), &Shown()}) {
            EXPECT_EQ(b->Width(), c.fittedW);
            EXPECT_EQ(b->Height(), c.fittedH);
            EXPECT_TRUE(b->SameAs(*form->srcOr));
        }
        // srcInicia keeps the picture exactly as given, unfitted.
        EXPECT_TRUE(form->srcInicia->SameAs(picture));
        // A picture that fits is copied bit for bit, alpha included.
        if (c.w <= c.maxSize && c.h <= c.maxSize) {
            EXPECT_TRUE(Shown().SameAs(picture));
        }
    }
}

struct HeightCase {
    int w, h;
    const char* height;
};

TEST_F(Pictures, OpeningSetsTheHeightFromTheWidthInTheFittedProportions) {
    // The height text is the width text "100" times the fitted height over the fitted width,
    // written with a decimal comma. For example, 501 x 375 fits to 500 x 374, giving 100 × 374 /
    // 500 = 74,8, and 375 x 1000 fits to 188 x 500, giving 265,957446808511.
    const HeightCase cases[] = {
        {500, 375, "75"},   {501, 375, "74,8"}, {375, 1000, "265,957446808511"},
        {1000, 5, "0,4"},   {1000, 3, "0,4"},   {720, 342, "47,4"},
        {808, 101, "12,6"}, {1000, 1, "0"},     {600, 600, "100"},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // Each size gets a file of its own name, with alpha 255 because the BMP drops alpha.
        Open(WriteFile(QStringLiteral("p%1x%2.bmp").arg(c.w).arg(c.h), Picture(c.w, c.h, 255)));
        EXPECT_EQ(errors, QStringList());
        EXPECT_EQ(form->edtAltura->text(), c.height);
        EXPECT_EQ(form->edtLargura->text(), "100");
    }
}

TEST_F(Pictures, APictureFittedToNoWidthFailsTheDivision) {
    Open(WriteFile("tall.bmp", Picture(1, 1000, 255)));
    // 1 x 1000 fits to 0 x 500, so the height 100 × 500 / 0 divides by zero. The height text keeps
    // its earlier "100".
    EXPECT_EQ(errors, QStringList{"Floating point division by zero"});
    EXPECT_EQ(Shown().Width(), 0);
    EXPECT_EQ(Shown().Height(), 500);
    EXPECT_EQ(form->edtAltura->text(), "100");
    // A first opening that fails here leaves the controls disabled.
    EXPECT_FALSE(form->gbAjustes->isEnabled());
    EXPECT_FALSE(form->rgProporcao->isEnabled());
    EXPECT_FALSE(form->btnGerar->isEnabled());
    EXPECT_FALSE(form->edtLargura->isEnabled());

    // With the width set to "0", the division becomes 0 / 0, which reports an invalid operation
    // instead.
    form->edtLargura->setText("0");
    Open(dir.filePath("tall.bmp"));
    EXPECT_EQ(errors,
              (QStringList{"Floating point division by zero", "Invalid floating point operation"}));
    EXPECT_EQ(form->edtAltura->text(), "100");
}

TEST_F(Pictures, OpeningTakesTheCopiesEnablesTheControlsAndDisablesSaving) {
    form->btnSalvar->setEnabled(true);
    form->SalvarSTL1->setEnabled(true);
    const TBitmap32 picture = Picture(300, 200, 255);
    Open(WriteFile("a.bmp", picture));
    ASSERT_EQ(errors, QStringList());
    EXPECT_TRUE(form->srcInicia->SameAs(picture));
    EXPECT_TRUE(Shown().SameAs(picture));
    for (const TBitmap32* b :
         {form->srcOr.get(), form->src.get(), form->dst.get(), form->src_or.get()})
        EXPECT_TRUE(b->SameAs(Shown()));
    // 300 x 200 fits unchanged, so the height is 100 × 200 / 300 = 66,6666666666667.
    EXPECT_EQ(form->edtAltura->text(), "66,6666666666667");
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->edtLargura, form->edtAltura, form->edtZ, form->edtEspessura, form->btnGerar,
             form->edtBorda, form->rgProporcao, form->gbAjustes, form->tbContraste,
             form->btNegativo})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->btnSalvar->isEnabled());
    EXPECT_FALSE(form->SalvarSTL1->isEnabled());
    EXPECT_TRUE(form->btAbrirImagem->isEnabled());
}

TEST_F(Pictures, CancellingTheDialogChangesNothing) {
    form->btnSalvar->setEnabled(true);
    // An empty answer leaves the dialog without a chosen file.
    AnswerDialogs({""});
    QTest::mouseClick(form->btAbrirImagem, Qt::LeftButton);
    // The dialog was shown once, even though nothing was chosen.
    EXPECT_EQ(dialogFilters.size(), 1);
    EXPECT_EQ(errors, QStringList());
    EXPECT_TRUE(form->btnSalvar->isEnabled());
    EXPECT_FALSE(form->gbAjustes->isEnabled());
    // No picture was taken, so srcInicia stays empty.
    EXPECT_EQ(form->srcInicia->Width(), 0);
}

TEST_F(Pictures, TheOpenDialogGetsThePictureFilter) {
    AnswerDialogs({""});
    // The menu action reaches the same dialog as the button.
    form->AbrirImagem1->trigger();
    ASSERT_EQ(dialogFilters.size(), 1);
    EXPECT_EQ(dialogFilters[0],
              "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|GIF Image "
              "(*.gif)|*.gif|JPEG "
              "Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Portable Network Graphics "
              "(*.png)|*.png|Bitmaps (*.bmp)|*.bmp");
}

TEST_F(Pictures, AFileThatCannotBeReadLeavesEverythingAsItWas) {
    const TBitmap32 picture = Picture(40, 30, 255);
    // A good picture is opened first, so each failure can be compared with what was loaded before
    // it.
    Open(WriteFile("good.bmp", picture));
    ASSERT_EQ(errors, QStringList());
    form->btnSalvar->setEnabled(true);
    form->edtAltura->setText("12");

    QFile gif(dir.filePath("anim.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    // Although the filter offers .gif, the loader rejects the extension itself, with the message
    // below.
    gif.write(QByteArray("GIF89a") + QByteArray(100, '\0'));
    gif.close();
    QFile small(dir.filePath("small.png"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    // 53 bytes under a .png name, too few for the reader, which stops with a read error.
    small.write(QByteArray(53, 'x'));
    small.close();

    struct Bad {
        QString path;
        QString message; // empty: the start of the message is checked instead
    };
    const Bad cases[] = {
        {dir.filePath("anim.gif"), "Unknown picture file extension (.gif)"},
        {dir.filePath("small.png"), "Stream read error"},
        {dir.filePath("missing.bmp"), ""},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared so that each case is checked for exactly one message.
        errors.clear();
        Open(c.path);
        ASSERT_EQ(errors.size(), 1);
        // The message for the missing file continues with more text, so only its start is
        // compared.
        if (c.message.isEmpty())
            EXPECT_TRUE(errors[0].startsWith("Cannot open file")) << errors[0].toStdString();
        else
            EXPECT_EQ(errors[0], c.message);
        // None of the earlier state changes: the picture, the shown copy, the height text and
        // saving.
        EXPECT_TRUE(form->srcInicia->SameAs(picture));
        EXPECT_TRUE(Shown().SameAs(picture));
        EXPECT_EQ(form->edtAltura->text(), "12");
        EXPECT_TRUE(form->btnSalvar->isEnabled());
    }
}

// Points the loader at another metafile player for one test.
class TPlayerGuard {
public:
    // The player is global, so the constructor swaps in the one at path.
    explicit TPlayerGuard(const char* path) {
        plat::imageio::TMetafilePlayer player;
        player.Path = path;
        plat::imageio::SetMetafilePlayer(player);
    }
    // Puts back the player that saved_ recorded.
    ~TPlayerGuard() { plat::imageio::SetMetafilePlayer(saved_); }

private:
    // Initialised before the constructor body runs, so it holds the player from before the swap.
    plat::imageio::TMetafilePlayer saved_ = plat::imageio::MetafilePlayer();
};

// Metafiles are played by a child process; a stand-in plays a picture made
// of the file's own bytes, or crashes.
TEST_F(Pictures, AMetafileOpensAndOneWhosePlayerCrashesChangesNothing) {
    const TPlayerGuard guard(STAND_IN_PLAYER_FILE);
    // The order word ends at '\n' and the file is padded with '.' to 64 bytes. order must stay
    // shorter than 64 bytes.
    auto writeOrder = [this](const QString& name, QByteArray order) {
        order.append('\n');
        order.append(QByteArray(64 - order.size(), '.'));
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(order);
        return order;
    };

    const QByteArray echo = writeOrder("drawing.WMF", "echo");
    // 64 bytes are 16 pixels of 4 bytes each, hence the 16 x 1 picture.
    TBitmap32 played(16, 1);
    // The expected picture is the file's own 64 bytes read as pixels.
    std::memcpy(played.Bits(), echo.constData(), 64);
    Open(dir.filePath("drawing.WMF"));
    ASSERT_EQ(errors, QStringList());
    EXPECT_TRUE(form->srcInicia->SameAs(played));
    EXPECT_TRUE(Shown().SameAs(played));
    // For a 16 x 1 picture the height is 100 × 1 / 16 = 6,25.
    EXPECT_EQ(form->edtAltura->text(), "6,25");
    form->btnSalvar->setEnabled(true);

    writeOrder("crash.emf", "crash");
    Open(dir.filePath("crash.emf"));
    // A crashing player yields one error, and the earlier picture, height text and saving all stay
    // as they were.
    EXPECT_EQ(errors, QStringList{"Metafile is not valid"});
    EXPECT_TRUE(form->srcInicia->SameAs(played));
    EXPECT_TRUE(Shown().SameAs(played));
    EXPECT_EQ(form->edtAltura->text(), "6,25");
    EXPECT_TRUE(form->btnSalvar->isEnabled());
}

// The real player: a red box on part of each metafile's frame shows where it
// was drawn, the rest white and unpainted, and the picture makes a relief.
TEST_F(Pictures, RealMetafilesOpenAndMakeARelief) {
    const TPlayerGuard guard(METAFILE_PLAYER_FILE);
    const uint32_t red = mffiles::Rgb(255, 0, 0);

    // 1000 units per inch over 1000 x 500 units: 96 x 48 pixels.
    mffiles::TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.SolidBrush(red);
    w.Select(0);
    w.NullPen();
    w.Select(1);
    // The box runs from 100 to 500 units across and 100 to 300 down. At 96 pixels per 1000 units
    // that is about pixels 9.6-48 by 9.6-28.8, so (30, 20) lies inside.
    w.Box(mffiles::TWmfWriter::Rectangle, 100, 100, 500, 300);
    // 2645 x 1322 hundredths of a millimetre: 100 x 50 pixels.
    mffiles::TEmfWriter e({20, 10, 59, 29}, {0, 0, 2645, 1322});
    e.SolidBrush(red);
    e.Select(1);
    e.Select(mffiles::TEmfWriter::NullPen);
    e.Box(mffiles::TEmfWriter::Rectangle, 20, 10, 60, 30);

    const struct {
        const char* name;
        mffiles::Bytes bytes;
        int width, height, paintedX, paintedY;
    } files[] = {{"drawing.wmf", w.Finish(), 96, 48, 30, 20},
                 {"drawing.EMF", e.Finish(), 100, 50, 40, 20}};
    for (const auto& f : files) {
        QFile file(dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(f.bytes.data()), qint64(f.bytes.size()));
        file.close();
        Open(dir.filePath(f.name));
        ASSERT_EQ(errors, QStringList()) << f.name;
        const TBitmap32& loaded = *form->srcInicia;
        ASSERT_EQ(loaded.Width(), f.width) << f.name;
        ASSERT_EQ(loaded.Height(), f.height) << f.name;
        EXPECT_EQ(loaded.Pixel(f.paintedX, f.paintedY), plat::Color32(255, 0, 0, 255)) << f.name;
        // Three pixels in from the far corner lies outside each box, where the pixel is white with
        // alpha 0.
        EXPECT_EQ(loaded.Pixel(f.width - 3, f.height - 3), plat::Color32(255, 255, 255, 0))
            << f.name;
        // Generating the relief must succeed and produce points, after which saving is enabled.
        QTest::mouseClick(form->btnGerar, Qt::LeftButton);
        ASSERT_EQ(errors, QStringList()) << f.name;
        ASSERT_NE(form->polydata, nullptr) << f.name;
        EXPECT_GT(form->polydata->GetNumberOfPoints(), 0) << f.name;
        EXPECT_TRUE(form->btnSalvar->isEnabled()) << f.name;
    }
}

// Metafiles that drawing programs wrote, some with y growing upward, one
// whose window changes while it draws, one with no frame of its own: each
// shows, and makes a plate whose heights follow it.
TEST_F(Pictures, RealWmfFilesMakeAPlateThatIsNotFlat) {
    const TPlayerGuard guard(METAFILE_PLAYER_FILE);
    for (const char* name : {"arrow01", "sample", "cell", "text", "fulltest", "formula1", "Eg"}) {
        SCOPED_TRACE(name);
        Open(QString(METAFILE_SAMPLES_DIR) + "/" + name + ".wmf");
        ASSERT_EQ(errors, QStringList());
        QTest::mouseClick(form->btnGerar, Qt::LeftButton);
        ASSERT_EQ(errors, QStringList());
        ASSERT_NE(form->polydata, nullptr);
        // A flat plate has two heights: its base and its top.
        std::set<double> heights;
        // The loop stops at three heights, which is enough to show the plate is not flat.
        for (vtkIdType i = 0; i < form->polydata->GetNumberOfPoints() && heights.size() < 3; ++i)
            heights.insert(form->polydata->GetPoint(i)[2]);
        EXPECT_GE(heights.size(), 3u);
    }
}

TEST_F(Pictures, ASizeChoiceThatIsNoNumberStopsTheFitAfterClearing) {
    const TBitmap32 first = Picture(40, 30, 255);
    Open(WriteFile("first.bmp", first));
    form->btnSalvar->setEnabled(true);
    // Item 0 is no longer a number, yet the fit reads the chosen item as an integer.
    form->rgProporcao->SetItems({"quinhentos", "1000"});
    Open(WriteFile("second.bmp", Picture(20, 10, 255)));
    EXPECT_EQ(errors, QStringList{"'quinhentos' is not a valid integer value"});
    // srcInicia is replaced with the second picture before the failing parse.
    EXPECT_EQ(form->srcInicia->Width(), 20);
    // srcOr, dst and the shown picture were cleared to black at the first picture's width before
    // the error stopped the fit.
    for (const TBitmap32* b : {form->srcOr.get(), form->dst.get(), &Shown()}) {
        EXPECT_EQ(b->Width(), 40);
        EXPECT_TRUE(AllBlack(*b));
    }
    // src and src_or still hold the first picture.
    EXPECT_TRUE(form->src->SameAs(first));
    EXPECT_TRUE(form->src_or->SameAs(first));
    EXPECT_TRUE(form->btnSalvar->isEnabled());
}

// Only a language file can give such a choice; it fits to no pixels
// instead of asking for a picture of negative size.
TEST_F(Pictures, ANegativeSizeChoiceFitsToNoPixels) {
    form->rgProporcao->SetItems({"-5", "1000"});
    FitAt(500, Picture(40, 30));
    EXPECT_EQ(Shown().Width(), 0);
    EXPECT_EQ(Shown().Height(), 0);
    // src is left empty as well.
    EXPECT_EQ(form->src->PixelCount(), 0);
}

TEST_F(Pictures, AWidthThatIsNoNumberStopsBeforeTheControls) {
    // Three commas cannot be read as a number with a decimal comma.
    form->edtLargura->setText("1,2,3");
    const TBitmap32 picture = Picture(40, 30, 255);
    Open(WriteFile("a.bmp", picture));
    EXPECT_EQ(errors, QStringList{"'1,2,3' is not a valid floating point value"});
    // The picture is shown and src_or copied before the width is parsed. The height text and the
    // controls are never reached.
    EXPECT_TRUE(Shown().SameAs(picture));
    EXPECT_TRUE(form->src_or->SameAs(picture));
    EXPECT_EQ(form->edtAltura->text(), "100");
    EXPECT_FALSE(form->gbAjustes->isEnabled());
}

// The choice refits the picture as loaded; the copy for "Restaurar", the
// height text and saving stay as the opening left them.
TEST_F(Pictures, ChangingTheSizeChoiceRefitsThePictureAsLoaded) {
    const TBitmap32 picture = Picture(1000, 750, 255);
    Open(WriteFile("big.bmp", picture));
    ASSERT_EQ(errors, QStringList());
    // 1000 x 750 fitted at 500 gives 500 x 375.
    EXPECT_EQ(Shown().Width(), 500);
    EXPECT_EQ(Shown().Height(), 375);
    const TBitmap32 fitted = Shown();
    form->edtAltura->setText("33");
    form->btnSalvar->setEnabled(true);

    // Button 1 is the 1000 choice, under which the picture fits without shrinking.
    QTest::mouseClick(form->rgProporcao->Button(1), Qt::LeftButton);
    EXPECT_EQ(form->rgProporcao->ItemIndex(), 1);
    EXPECT_TRUE(Shown().SameAs(picture));
    EXPECT_TRUE(form->src->SameAs(picture));
    // src_or still holds the copy made at opening.
    EXPECT_TRUE(form->src_or->SameAs(fitted));
    EXPECT_EQ(form->edtAltura->text(), "33");
    EXPECT_TRUE(form->btnSalvar->isEnabled());

    // Returning to 500 yields the same fitted picture as the opening did.
    QTest::mouseClick(form->rgProporcao->Button(0), Qt::LeftButton);
    EXPECT_TRUE(Shown().SameAs(fitted));
    EXPECT_EQ(errors, QStringList());
}

TEST_F(Pictures, ChangingTheSizeChoiceBeforeAnyPictureDoesNothing) {
    // With srcInicia empty, the handler leaves every picture empty.
    form->rgProporcaoClick();
    EXPECT_EQ(Shown().Width(), 0);
    EXPECT_EQ(form->srcOr->Width(), 0);
}

struct RunsCase {
    // before holds the contrast, brightness and gamma positions ahead of the refit. runs holds the
    // positions seen at each tone run.
    std::array<int, 3> before;
    bool negative;
    std::vector<std::array<int, 3>> runs;
};

// Each assignment of a new slider position runs the tone handler at once;
// the fitted picture is shown plain only when none ran.
TEST_F(Pictures, ToneRunsDuringAFit) {
    const RunsCase cases[] = {
        {{0, 0, 100}, false, {}},
        {{0, 30, 100}, false, {}},
        {{40, 0, 100}, false, {}},
        {{40, -30, 100}, false, {{0, -30, 100}, {0, 0, 100}}},
        {{40, -30, 250}, false, {{0, -30, 250}, {0, 0, 250}, {0, 0, 100}}},
        {{40, 0, 250}, false, {{0, 0, 100}}},
        {{0, 0, 0}, false, {{0, 0, 100}}},
        {{0, 20, 300}, true, {{0, 0, 100}}},
        {{0, 0, 100}, true, {}},
    };
    // Alpha 77 makes a run visible, because a run makes every pixel opaque and the result differs
    // from the plain picture.
    const TBitmap32 picture = Picture(120, 90, 77);
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before[0] << ", " << c.before[1] << ", " << c.before[2]
                                        << (c.negative ? " negative" : ""));
        // The negative stays off during the first fit and the slides, so only the refit under test
        // sees it.
        form->bNegativo = false;
        FitAt(500, picture);
        Slide(c.before[0], c.before[1], c.before[2]);
        form->bNegativo = c.negative;

        std::vector<std::array<int, 3>> seen;
        TBitmap32& shown = Shown();
        // The original handler is kept and called, so the picture still repaints. It is put back
        // after the refit.
        const auto repaint = shown.OnChange;
        shown.OnChange = [&] {
            seen.push_back(
                {form->tbContraste->value(), form->tbBriho->value(), form->tbGrama->value()});
            repaint();
        };
        FitAt(500, picture);
        shown.OnChange = repaint;

        // Cleared, then the fitted copy, then one change per run.
        ASSERT_GE(seen.size(), 2u);
        // The positions are still the old ones at the clear and at the copy, which come before the
        // sliders are reset.
        EXPECT_EQ(seen[0], c.before);
        EXPECT_EQ(seen[1], c.before);
        using Runs = std::vector<std::array<int, 3>>;
        EXPECT_EQ(Runs(seen.begin() + 2, seen.end()), c.runs);
        // A run with the negative on inverts the colours. With no run the picture stays plain even
        // with the negative on, as the last case shows.
        const TBitmap32 expected = c.runs.empty() ? picture : WithOpaqueAlpha(picture, c.negative);
        EXPECT_TRUE(shown.SameAs(expected));
        EXPECT_EQ(form->contrast, 0);
        EXPECT_EQ(form->brightness, 0);
        EXPECT_EQ(form->edtcontraste->text(), "0");
        EXPECT_EQ(form->edtBrilho->text(), "0");
        EXPECT_EQ(form->gamma, 100);
    }
}

TEST_F(Pictures, ValueBoxesShowThePositions) {
    FitAt(500, Picture(8, 8));
    struct Text {
        QSlider* bar;
        int position;
        const char* text;
        QLineEdit* box;
    };
    const Text cases[] = {
        {form->tbContraste, -100, "-100", form->edtcontraste},
        {form->tbContraste, -35, "-35", form->edtcontraste},
        {form->tbContraste, 0, "0", form->edtcontraste},
        {form->tbContraste, 100, "100", form->edtcontraste},
        {form->tbBriho, -100, "-100", form->edtBrilho},
        {form->tbBriho, -35, "-35", form->edtBrilho},
        {form->tbBriho, 0, "0", form->edtBrilho},
        {form->tbBriho, 100, "100", form->edtBrilho},
        {form->tbGrama, 0, "0", form->edtGama},
        {form->tbGrama, 1, "0,01", form->edtGama},
        {form->tbGrama, 5, "0,05", form->edtGama},
        {form->tbGrama, 100, "1", form->edtGama},
        {form->tbGrama, 110, "1,1", form->edtGama},
        {form->tbGrama, 125, "1,25", form->edtGama},
        {form->tbGrama, 250, "2,5", form->edtGama},
        {form->tbGrama, 500, "5", form->edtGama},
    };
    for (const Text& c : cases) {
        // From another position, so that the handler runs.
        c.bar->setValue(c.position == 1 ? 2 : 1);
        c.bar->setValue(c.position);
        // Gamma text is the position divided by 100 with a decimal comma, so 125 gives 1,25.
        // Contrast and brightness show the position itself.
        EXPECT_EQ(c.box->text(), c.text)
            << c.bar->objectName().toStdString() << " at " << c.position;
    }
}

// Contrast, then brightness, then gamma, on a fresh copy of src each time;
// the negative first when it is on; every pixel opaque.
TEST_F(Pictures, ToneStepsRebuildTheShownPictureFromSrc) {
    // Alpha 9 shows that the steps write opaque pixels.
    const TBitmap32 picture = Picture(64, 48, 9);
    FitAt(500, picture);
    for (bool negative : {false, true}) {
        SCOPED_TRACE(negative ? "negative" : "positive");
        form->bNegativo = negative;
        Slide(-20, 10, 150);
        // Each table takes its position divided by 100: -20 gives -0.2, 10 gives 0.1 and 150 gives
        // 1.5.
        const plat::TLUT8 c = im_Basic::ContrastTable(-0.2), b = im_Basic::BrightnessTable(0.1),
                          g = im_Basic::GammaTable(1.5);
        TBitmap32 expected = WithOpaqueAlpha(picture, negative);
        for (int64_t i = 0; i < expected.PixelCount(); ++i) {
            const plat::TColor32 p = expected.Bits()[i];
            // Each colour channel goes through c first, then b, then g.
            expected.Bits()[i] =
                plat::Color32(g[b[c[plat::RedComponent(p)]]], g[b[c[plat::GreenComponent(p)]]],
                              g[b[c[plat::BlueComponent(p)]]], 255);
        }
        EXPECT_TRUE(Shown().SameAs(expected));
        EXPECT_TRUE(form->dst->SameAs(expected));
        // src itself is never changed by the steps.
        EXPECT_TRUE(form->src->SameAs(picture));
        Slide(0, 0, 100);
        // At 0, 0, 100 the shown picture is src made opaque, and inverted when the negative is on,
        // with no tone change.
        EXPECT_TRUE(Shown().SameAs(WithOpaqueAlpha(picture, negative)));
    }
}

TEST_F(Pictures, UnchangedPositionsChangeNothing) {
    FitAt(500, Picture(16, 16));
    Slide(10, 20, 30);
    // "x" and the marker pixel reveal any rerun, because a running handler rewrites the gamma text
    // and repaints the picture.
    form->edtGama->setText("x");
    Shown().SetPixel(0, 0, 0x12345678);
    // The direct call and the release signal both find the sliders at the stored positions, so
    // neither does anything.
    form->tbContrasteChange();
    emit form->tbBriho->sliderReleased();
    EXPECT_EQ(form->edtGama->text(), "x");
    EXPECT_EQ(Shown().Pixel(0, 0), 0x12345678u);
}

TEST_F(Pictures, MovingOneSliderStoresAllThree) {
    FitAt(500, Picture(16, 16));
    // With signals blocked, contrast and gamma move without their handlers running.
    form->tbContraste->blockSignals(true);
    form->tbGrama->blockSignals(true);
    form->tbContraste->setValue(30);
    form->tbGrama->setValue(200);
    form->tbContraste->blockSignals(false);
    form->tbGrama->blockSignals(false);
    // The brightness handler reads all three sliders, so contrast 30 and gamma 200 are stored too.
    // The gamma text is 200 / 100 = 2.
    form->tbBriho->setValue(-5);
    EXPECT_EQ(form->contrast, 30);
    EXPECT_EQ(form->brightness, -5);
    EXPECT_EQ(form->gamma, 200);
    EXPECT_EQ(form->edtcontraste->text(), "30");
    EXPECT_EQ(form->edtGama->text(), "2");
}

// gamma starts at its slider's position, so a first move straight to 0 runs.
TEST_F(Pictures, TheFirstMoveOfGammaToZeroIsNotLost) {
    EXPECT_EQ(form->gamma, 100);
    FitAt(500, Picture(16, 16));
    // 0 differs from the stored 100, so the handler runs, and gamma 0 turns every pixel opaque
    // white.
    form->tbGrama->setValue(0);
    EXPECT_EQ(form->edtGama->text(), "0");
    for (int64_t i = 0; i < Shown().PixelCount(); ++i)
        ASSERT_EQ(Shown().Bits()[i], plat::clWhite32);
}

TEST_F(Pictures, FlatGreyAtContrastMinus100WithOrWithoutTheNegative) {
    FitAt(500, Picture(16, 16));
    for (bool negative : {false, true}) {
        form->bNegativo = negative;
        // Contrast -100 flattens every channel to 0x80. The negative, applied before contrast,
        // cannot change that.
        Slide(-100, 0, 100);
        for (int64_t i = 0; i < Shown().PixelCount(); ++i)
            ASSERT_EQ(Shown().Bits()[i], 0xFF808080u);
        // Reset between passes, so the next Slide changes contrast again.
        Slide(0, 0, 100);
    }
}

// The file system's encoding of names, as Qt knows it (the locale's on Linux).
struct NameEncoding {
    const char* name;
    const char* codec;
};

// Google Test prints the parameter with this, so test output shows the encoding's name.
void PrintTo(const NameEncoding& e, std::ostream* os) {
    *os << e.name;
}

class NamesOutsideAscii : public Pictures, public ::testing::WithParamInterface<NameEncoding> {
protected:
    void SetUp() override {
        // The locale codec is swapped before the base SetUp, so the form is built under it. It is
        // put back only after the base TearDown.
        previous = QTextCodec::codecForLocale();
        QTextCodec* codec = QTextCodec::codecForName(GetParam().codec);
        ASSERT_NE(codec, nullptr);
        QTextCodec::setCodecForLocale(codec);
        Pictures::SetUp();
    }
    void TearDown() override {
        Pictures::TearDown();
        QTextCodec::setCodecForLocale(previous);
    }

    // The names in the folder, byte for byte as the file system holds them.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        // native() gives the name's bytes undecoded. Storing it in a std::string set needs a
        // platform whose native path string is narrow.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
            names.insert(entry.path().filename().native());
        return names;
    }

    QTextCodec* previous = nullptr;
};

// The picture opened and the file saved are named as every other file of the
// program is: in the file system's own bytes.
TEST_P(NamesOutsideAscii, OpenAndSaveUseTheFileSystemsBytes) {
    QTextCodec* codec = QTextCodec::codecForLocale();
    const QString pictureName = QString::fromUtf8("ção ü.bmp");
    const QString picture = dir.filePath(pictureName);
    // Renamed through Qt, so that the name on disk is in the file system's encoding.
    ASSERT_TRUE(QFile::rename(WriteFile("plain.bmp", Picture(30, 20, 255)), picture));
    // The name encoded by the locale codec is multi-byte under UTF-8 and one byte per accented
    // letter under ISO-8859-1.
    const std::set<std::string> written = {codec->fromUnicode(pictureName).toStdString()};
    ASSERT_EQ(Listing(), written);

    Open(picture);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_TRUE(Shown().SameAs(Picture(30, 20, 255)));

    QTest::mouseClick(form->btnGerar, Qt::LeftButton);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    // The save answer has no extension. The listing below expects ".stl" to be added.
    AnswerDialogs({dir.filePath(QString::fromUtf8("relevo ção ü"))});
    QTest::mouseClick(form->btnSalvar, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(form->StatusText(), "Arquivo salvo");
    // Both files must be named in the locale codec's bytes.
    EXPECT_EQ(Listing(),
              (std::set<std::string>{
                  codec->fromUnicode(pictureName).toStdString(),
                  codec->fromUnicode(QString::fromUtf8("relevo ção ü.stl")).toStdString(),
              }));
}

// The first field names each test instance, and the second is the codec name passed to QTextCodec.
const NameEncoding encodings[] = {{"Utf8", "UTF-8"}, {"Latin1", "ISO-8859-1"}};

INSTANTIATE_TEST_SUITE_P(Encodings, NamesOutsideAscii, ::testing::ValuesIn(encodings),
                         [](const ::testing::TestParamInfo<NameEncoding>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
