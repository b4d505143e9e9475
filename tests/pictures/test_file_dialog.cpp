// The file dialog itself: its entries as written, the files each lists, and
// the preview pane.
#include "widgets/FileDialog.h"

#include "numbers/Exceptions.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

const char* const pictureFilter =
    "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|GIF Image "
    "(*.gif)|*.gif|JPEG Image File "
    "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Portable Network Graphics (*.png)|*.png|Bitmaps "
    "(*.bmp)|*.bmp";

TEST(FileDialogFilter, EntriesAreShownAsWrittenWithTheirOwnPatterns) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    EXPECT_EQ(dialog.NameFilters(),
              (QStringList{"All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)", "GIF Image (*.gif)",
                           "JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)",
                           "Portable Network Graphics (*.png)", "Bitmaps (*.bmp)"}));
    const auto entries = dialog.FilterEntries();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0].Patterns, (QStringList{"*.gif", "*.jpg", "*.jpeg", "*.png", "*.bmp"}));
    EXPECT_EQ(entries[3].Patterns, QStringList{"*.jpeg"});

    plat::TFileDialog save(plat::TFileDialog::Kind::Save);
    save.Filter = "STL|*.stl";
    EXPECT_EQ(save.NameFilters(), QStringList{"STL"});
    EXPECT_EQ(save.FilterEntries()[0].Patterns, QStringList{"*.stl"});
}

TEST(FileDialogFilter, PatternsIgnoreLetterCase) {
    EXPECT_TRUE(plat::TFileDialog::Matches("FOTO.JPG", {"*.jpg"}));
    EXPECT_TRUE(plat::TFileDialog::Matches("a.b.png", {"*.gif", "*.png"}));
    EXPECT_FALSE(plat::TFileDialog::Matches("a.jpeg", {"*.jpg"}));
    EXPECT_FALSE(plat::TFileDialog::Matches("jpg", {"*.jpg"}));
}

// Runs the real dialog; the check runs inside its modal loop.
class RealDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name :
             {"a.gif", "b.jpg", "c.JPEG", "d.png", "e.bmp", "f.tif", "g.txt", "bad.bmp"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }

    // The names the file list shows.
    static std::set<std::string> Names(QListView* view) {
        std::set<std::string> names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names.insert(
                view->model()->index(r, 0, view->rootIndex()).data().toString().toStdString());
        return names;
    }

    // The names the file list shows once it shows the expected ones, or when the
    // wait runs out: the folder is read in the background.
    static std::set<std::string> Listed(QFileDialog& dialog,
                                        const std::set<std::string>& expected) {
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        if (!view) return {};
        (void)QTest::qWaitFor([&] { return Names(view) == expected; }, 3000);
        return Names(view);
    }

    bool RunWith(plat::TFileDialog& dialog, const std::function<void(QFileDialog&)>& check) {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            // Runs inside the dialog's own loop, once the dialog is there.
            QFileDialog* shown = nullptr;
            (void)QTest::qWaitFor([&] {
                shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return shown != nullptr;
            });
            if (!shown) return;
            check(*shown);
            checked = true;
            shown->reject();
        });
        const bool confirmed = dialog.Execute(nullptr);
        EXPECT_TRUE(checked);
        return confirmed;
    }

    QTemporaryDir dir;
};

TEST_F(RealDialog, EachEntryListsTheFilesOfItsPatterns) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    const bool confirmed = RunWith(dialog, [&](QFileDialog& shown) {
        shown.setDirectory(dir.path());
        EXPECT_EQ(shown.nameFilters(), dialog.NameFilters());
        EXPECT_EQ(shown.selectedNameFilter(), "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)");
        const std::set<std::string> all = {"a.gif", "b.jpg", "c.JPEG", "d.png", "e.bmp", "bad.bmp"};
        EXPECT_EQ(Listed(shown, all), all);

        struct Choice {
            QString entry;
            std::set<std::string> files;
        };
        const Choice choices[] = {
            {"GIF Image (*.gif)", {"a.gif"}},
            {"JPEG Image File (*.jpeg)", {"c.JPEG"}},
            {"Bitmaps (*.bmp)", {"e.bmp", "bad.bmp"}},
        };
        auto* combo = shown.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        for (const Choice& c : choices) {
            const int i = combo->findText(c.entry);
            ASSERT_GE(i, 0) << c.entry.toStdString();
            // As the user picks it, from the keyboard.
            while (combo->currentIndex() < i)
                QTest::keyClick(combo, Qt::Key_Down);
            EXPECT_EQ(Listed(shown, c.files), c.files) << c.entry.toStdString();
        }
    });
    EXPECT_FALSE(confirmed);
}

TEST_F(RealDialog, ThePreviewShowsThePictureTheLoaderReads) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    std::vector<std::string> asked;
    dialog.PreviewLoader = [&](plat::TBitmap32& target, const std::string& path) {
        asked.push_back(path);
        if (path.find("bad") != std::string::npos)
            throw plat::EInvalidGraphic("Bitmap image is not valid");
        target.SetSize(400, 100);
        target.Clear(plat::Color32(255, 0, 0));
    };
    RunWith(dialog, [&](QFileDialog& shown) {
        auto* preview = shown.findChild<QLabel*>(QStringLiteral("preview"));
        ASSERT_NE(preview, nullptr);
        emit shown.currentChanged(dir.filePath("e.bmp"));
        ASSERT_FALSE(preview->pixmap(Qt::ReturnByValue).isNull());
        const QImage image = preview->pixmap(Qt::ReturnByValue).toImage();
        EXPECT_EQ(image.width(), 200); // shrunk to the pane, proportions kept
        EXPECT_EQ(image.height(), 50);
        EXPECT_EQ(QColor(image.pixel(100, 25)), QColor(255, 0, 0));

        emit shown.currentChanged(dir.filePath("bad.bmp"));
        EXPECT_TRUE(preview->pixmap(Qt::ReturnByValue).isNull());
        emit shown.currentChanged(dir.path());
        EXPECT_TRUE(preview->pixmap(Qt::ReturnByValue).isNull());
    });
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(RealDialog, AnOpenDialogWithoutALoaderHasNoPreview) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    RunWith(dialog, [&](QFileDialog& shown) {
        EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral("preview")), nullptr);
    });
}

} // namespace
