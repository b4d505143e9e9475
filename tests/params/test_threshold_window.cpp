// The threshold slider, "Negativo" and "Restaurar" in the real window.
#include "GuiFixture.h"

#include "numbers/Numbers.h"

#include <QTest>

#include <tuple>
#include <vector>

namespace {

using plat::Color32;
using plat::TBitmap32;
using plat::TColor32;

// A picture with partly transparent pixels, so that a plain copy and a pass
// through the tone tables (alpha 255) can be told apart.
TBitmap32 Sample(int w = 4, int h = 3) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       Color32(uint8_t(40 * x + 7 * y), uint8_t(200 - 30 * y), uint8_t(17 * x * y),
                               uint8_t(60 * x + 20)));
    return b;
}

TColor32 Inverted(TColor32 c) {
    return ~c;
}
TColor32 Opaque(TColor32 c) {
    return c | 0xFF000000u;
}

class ThresholdWindow : public GuiTest {
protected:
    // The state an opening leaves: every working copy holds the fitted
    // picture, and the adjustments are usable.
    void ShowPicture(const TBitmap32& picture) {
        form->src_or->Assign(picture);
        form->src->Assign(picture);
        form->dst->Assign(picture);
        form->image->Bitmap().Assign(picture);
        form->gbAjustes->setEnabled(true);
    }

    const TBitmap32& Shown() const { return form->image->Bitmap(); }

    void MoveThreshold(int position) {
        // Move it away first so that the handler runs even for its current position.
        if (form->tbBinary->value() == position) form->tbBinary->setValue(position == 0 ? 1 : 0);
        form->tbBinary->setValue(position);
    }

    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The picture every pixel of which passes through f.
    template <class F> static TBitmap32 Map(const TBitmap32& b, F f) {
        TBitmap32 out(b);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                out.SetPixel(x, y, f(b.Pixel(x, y)));
        return out;
    }
};

TEST_F(ThresholdWindow, ThresholdShowsBlackAndWhiteFromTheBasePicture) {
    struct Pixel {
        TColor32 in;
        bool whiteAt0, whiteAt128, whiteAt255;
    };
    const Pixel pixels[] = {
        {Color32(0, 0, 0), false, false, false},
        {Color32(2, 0, 0, 0), false, false, false},
        {Color32(1, 1, 0, 9), false, false, false},
        {Color32(1, 1, 1), true, false, false},
        {Color32(129, 128, 128), true, false, false},
        {Color32(130, 129, 128, 0), true, true, false},
        {Color32(255, 255, 255, 0), true, true, false},
        {Color32(254, 255, 255), true, true, false},
    };
    TBitmap32 picture(int(std::size(pixels)), 1);
    for (int x = 0; x < picture.Width(); ++x)
        picture.SetPixel(x, 0, pixels[x].in);
    ShowPicture(picture);
    // Until the slider moves, its box keeps its starting text.
    EXPECT_EQ(form->edtBinary->text(), "0");
    EXPECT_EQ(form->tbBinary->value(), 128);

    for (int position : {0, 128, 255}) {
        MoveThreshold(position);
        EXPECT_EQ(form->edtBinary->text(), QString::number(position));
        ASSERT_EQ(Shown().Width(), picture.Width());
        for (int x = 0; x < picture.Width(); ++x) {
            const Pixel& p = pixels[x];
            const bool white = position == 0     ? p.whiteAt0
                               : position == 128 ? p.whiteAt128
                                                 : p.whiteAt255;
            EXPECT_EQ(Shown().Pixel(x, 0), white ? plat::clWhite32 : plat::clBlack32)
                << "pixel " << x << " at " << position;
        }
        EXPECT_TRUE(form->src->SameAs(picture));
        EXPECT_TRUE(form->dst->SameAs(Shown()));
    }
    // The current position again runs nothing.
    form->image->Bitmap().Clear(0x12345678u);
    form->tbBinary->setValue(255);
    EXPECT_EQ(Shown().Pixel(0, 0), 0x12345678u);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ThresholdWindow, NegativeInvertsWhatIsShownOnceAndFeedsTheNextThreshold) {
    const TBitmap32 picture = Sample();
    ShowPicture(picture);
    MoveThreshold(100);
    const TBitmap32 binary = Shown();

    Click(form->btNegativo);
    // Black and white swap at once, alpha included.
    EXPECT_TRUE(Shown().SameAs(Map(binary, Inverted)));
    EXPECT_EQ(Shown().Pixel(0, 0) >> 24, 0u);
    EXPECT_TRUE(form->bNegativo);
    EXPECT_FALSE(form->btNegativo->isEnabled());
    EXPECT_TRUE(form->src->SameAs(picture));

    // Disabled: a second click changes nothing.
    Click(form->btNegativo);
    EXPECT_TRUE(Shown().SameAs(Map(binary, Inverted)));

    for (int position : {0, 90, 128, 254}) {
        MoveThreshold(position);
        const TBitmap32 want = Map(picture, [position](TColor32 c) {
            const int sum =
                plat::RedComponent(c) + plat::GreenComponent(c) + plat::BlueComponent(c);
            return (765 - sum) / 3 > position ? plat::clWhite32 : plat::clBlack32;
        });
        EXPECT_TRUE(Shown().SameAs(want)) << position;
        EXPECT_TRUE(form->src->SameAs(picture));
    }
}

TEST_F(ThresholdWindow, NegativeOfAToneAdjustedPictureAndTheNextToneChange) {
    // Inverted channels 0, 1, 64, 127, 128 and 192 have known brightness-10 entries.
    TBitmap32 picture(2, 1);
    picture.SetPixel(0, 0, Color32(255, 254, 191, 30));
    picture.SetPixel(1, 0, Color32(128, 127, 63, 255));
    ShowPicture(picture);
    form->tbGrama->setValue(110);
    const TBitmap32 toned = Shown();

    Click(form->btNegativo);
    EXPECT_TRUE(Shown().SameAs(Map(toned, Inverted)));

    form->tbGrama->setValue(100);
    form->tbBriho->setValue(10);
    EXPECT_EQ(Shown().Pixel(0, 0), Color32(26, 27, 90));
    EXPECT_EQ(Shown().Pixel(1, 0), Color32(152, 154, 218));
    EXPECT_TRUE(form->src->SameAs(picture));
}

TEST_F(ThresholdWindow, ThePipelineUsedLastDecidesWhatIsShown) {
    // Channels with known brightness-10 entries.
    TBitmap32 picture(2, 1);
    picture.SetPixel(0, 0, Color32(255, 254, 192, 30));
    picture.SetPixel(1, 0, Color32(128, 127, 64, 255));
    ShowPicture(picture);
    MoveThreshold(200);
    const QString box = form->edtBinary->text();

    // A tone change after a threshold: the toned base picture, no threshold.
    form->tbBriho->setValue(10);
    EXPECT_EQ(Shown().Pixel(0, 0), Color32(255, 255, 218));
    EXPECT_EQ(Shown().Pixel(1, 0), Color32(154, 152, 90));
    EXPECT_EQ(form->tbBinary->value(), 200);
    EXPECT_EQ(form->edtBinary->text(), box);

    // A threshold after a tone change: the thresholded base, no tones.
    MoveThreshold(150);
    EXPECT_EQ(Shown().Pixel(0, 0), plat::clWhite32);
    EXPECT_EQ(Shown().Pixel(1, 0), plat::clBlack32);
    EXPECT_EQ(form->tbBriho->value(), 10);
    EXPECT_EQ(form->edtBrilho->text(), "10");
}

TEST_F(ThresholdWindow, RestoreUndoesThresholdNegativeAndSizeChange) {
    const TBitmap32 picture = Sample(6, 4);
    ShowPicture(picture);
    MoveThreshold(77);
    Click(form->btNegativo);
    // A later size choice refits the working copies but not the restore copy.
    const TBitmap32 refitted = Sample(3, 2);
    form->src->Assign(refitted);
    form->dst->Assign(refitted);
    form->image->Bitmap().Assign(refitted);
    form->rgProporcao->SetItemIndex(1);
    const bool saveEnabled = form->btnSalvar->isEnabled();

    Click(form->btnRestaurar);

    // No slider moved from its rest: a plain copy, alpha included.
    EXPECT_TRUE(Shown().SameAs(picture));
    EXPECT_TRUE(form->src->SameAs(picture));
    EXPECT_TRUE(form->dst->SameAs(picture));
    EXPECT_FALSE(form->bNegativo);
    EXPECT_TRUE(form->btNegativo->isEnabled());
    EXPECT_EQ(form->tbBinary->value(), 77);
    EXPECT_EQ(form->edtBinary->text(), "77");
    EXPECT_EQ(form->rgProporcao->ItemIndex(), 1);
    EXPECT_EQ(form->btnSalvar->isEnabled(), saveEnabled);

    // The negative can be applied again, and the threshold starts from the restored base.
    Click(form->btNegativo);
    EXPECT_TRUE(Shown().SameAs(Map(picture, Inverted)));
    MoveThreshold(77);
    EXPECT_EQ(Shown().Width(), 6);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ThresholdWindow, RestoreWithNothingToReturnToChangesNothing) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}}) {
        ShowPicture(Sample());
        form->src_or->SetSize(w, h);
        Click(form->btNegativo);
        form->tbBriho->setValue(20);
        const TBitmap32 shown = Shown();
        const QString brilho = form->edtBrilho->text();

        Click(form->btnRestaurar);

        EXPECT_TRUE(Shown().SameAs(shown));
        EXPECT_TRUE(form->bNegativo);
        EXPECT_FALSE(form->btNegativo->isEnabled());
        EXPECT_EQ(form->tbBriho->value(), 20);
        EXPECT_EQ(form->edtBrilho->text(), brilho);
        EXPECT_TRUE(form->src->SameAs(Sample()));
        EXPECT_EQ(form->src_or->Width(), 0);
    }
}

// Slider positions (contrast, brightness, gamma).
using Positions = std::tuple<int, int, int>;

struct RestoreRow {
    Positions before;
    bool negative;
    // The tone pipeline's runs during the restore, with the positions each uses.
    std::vector<Positions> runs;
};

TEST_F(ThresholdWindow, RestoreRunsTheTonePipelineOnlyWhileASliderDiffersFromItsStoredValue) {
    const RestoreRow rows[] = {
        {{0, 0, 100}, false, {}},
        {{30, 0, 100}, true, {}},
        {{0, -40, 100}, false, {}},
        {{30, -40, 100}, false, {{0, -40, 100}, {0, 0, 100}}},
        {{-100, 100, 100}, true, {{0, 100, 100}, {0, 0, 100}}},
        {{30, -40, 250}, false, {{0, -40, 250}, {0, 0, 250}, {0, 0, 100}}},
        {{30, -40, 0}, true, {{0, -40, 0}, {0, 0, 0}, {0, 0, 100}}},
        {{0, 0, 250}, false, {{0, 0, 100}}},
        {{30, 0, 250}, true, {{0, 0, 100}}},
        {{0, -40, 0}, false, {{0, 0, 100}}},
    };
    const TBitmap32 picture = Sample();
    for (const RestoreRow& row : rows) {
        const auto [c, b, g] = row.before;
        SCOPED_TRACE(testing::Message() << "before " << c << "," << b << "," << g
                                        << (row.negative ? " with the negative" : ""));
        ShowPicture(picture);
        form->tbContraste->setValue(c);
        form->tbBriho->setValue(b);
        form->tbGrama->setValue(g);
        ASSERT_EQ(form->contrast, c);
        ASSERT_EQ(form->brightness, b);
        ASSERT_EQ(form->gamma, g);
        if (row.negative) Click(form->btNegativo);

        // Every write of the displayed picture, with the positions at that moment.
        std::vector<Positions> writes;
        std::vector<Positions> stored;
        plat::TBitmap32& shown = form->image->Bitmap();
        const auto repaint = shown.OnChange;
        shown.OnChange = [&] {
            writes.emplace_back(form->tbContraste->value(), form->tbBriho->value(),
                                form->tbGrama->value());
            stored.emplace_back(int(form->contrast), int(form->brightness), int(form->gamma));
            repaint();
        };
        Click(form->btnRestaurar);
        shown.OnChange = repaint;

        // The first write is the plain copy, made before any slider moves.
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), row.before);
        const std::vector<Positions> runs(writes.begin() + 1, writes.end());
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(std::vector<Positions>(stored.begin() + 1, stored.end()), row.runs);

        EXPECT_TRUE(Shown().SameAs(row.runs.empty() ? picture : Map(picture, Opaque)));
        EXPECT_EQ(form->tbContraste->value(), 0);
        EXPECT_EQ(form->tbBriho->value(), 0);
        EXPECT_EQ(form->tbGrama->value(), 100);
        EXPECT_EQ(form->contrast, 0);
        EXPECT_EQ(form->brightness, 0);
        EXPECT_EQ(form->gamma, 100);
        EXPECT_EQ(form->edtcontraste->text(), "0");
        EXPECT_EQ(form->edtBrilho->text(), "0");
        EXPECT_EQ(form->edtGama->text(), "1");
        EXPECT_FALSE(form->bNegativo);
        EXPECT_TRUE(form->btNegativo->isEnabled());
    }
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
