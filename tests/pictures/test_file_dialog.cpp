// The file dialog itself: its entries as written, the files each lists, and
// the preview pane.
#include "widgets/FileDialog.h"

#include "MetafileFiles.h"
#include "PictureFiles.h"
#include "ResidentMemory.h"
#include "imageio/MetafileReader.h"
#include "imageio/PictureLoader.h"
#include "numbers/Exceptions.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A description and its pattern list alternate, separated by '|'. One pattern list may hold
// several patterns joined by ';'.
const char* const pictureFilter =
    "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|GIF Image "
    "(*.gif)|*.gif|JPEG Image File "
    "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Portable Network Graphics (*.png)|*.png|Bitmaps "
    "(*.bmp)|*.bmp";

TEST(FileDialogFilter, EntriesAreShownAsWrittenWithTheirOwnPatterns) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    // Only the descriptions become Qt's name filters, and they are kept verbatim, including the
    // bracketed pattern text.
    EXPECT_EQ(dialog.NameFilters(),
              (QStringList{"All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)", "GIF Image (*.gif)",
                           "JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)",
                           "Portable Network Graphics (*.png)", "Bitmaps (*.bmp)"}));
    // An entry's patterns come from the text after its description, split at ';'.
    const auto entries = dialog.FilterEntries();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0].Patterns, (QStringList{"*.gif", "*.jpg", "*.jpeg", "*.png", "*.bmp"}));
    EXPECT_EQ(entries[3].Patterns, QStringList{"*.jpeg"});

    // A save dialog parses its filter the same way, and a single pair gives one entry.
    plat::TFileDialog save(plat::TFileDialog::Kind::Save);
    save.Filter = "STL|*.stl";
    EXPECT_EQ(save.NameFilters(), QStringList{"STL"});
    EXPECT_EQ(save.FilterEntries()[0].Patterns, QStringList{"*.stl"});
}

TEST(FileDialogFilter, PatternsIgnoreLetterCase) {
    // "FOTO.JPG" matches "*.jpg" although the case differs. "a.jpeg" fails because the wildcard
    // must be followed by the whole ".jpg", and a bare "jpg" lacks the dot.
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
        // One byte per file is enough, because the list filters by name only. f.tif and g.txt
        // match no entry, so no entry shows them, and bad.bmp is listed with the bitmaps.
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
        // Rows are counted under the view's root index, which is the folder the list shows.
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names.insert(
                view->model()->index(r, 0, view->rootIndex()).data().toString().toStdString());
        return names;
    }

    // The names the file list shows once it shows the expected ones, or when the
    // wait runs out: the folder is read in the background.
    static std::set<std::string> Listed(QFileDialog& dialog,
                                        const std::set<std::string>& expected) {
        // The list is found by its object name. If no such child exists, the empty set returned
        // makes the caller's comparison fail.
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        if (!view) return {};
        (void)QTest::qWaitFor([&] { return Names(view) == expected; }, 3000);
        return Names(view);
    }

    // Returns what Execute returned. The check runs while Execute blocks in its modal loop.
    bool RunWith(plat::TFileDialog& dialog, const std::function<void(QFileDialog&)>& check) {
        bool checked = false;
        // Queued with zero delay before Execute starts, so it fires only once the dialog's modal
        // loop processes events.
        QTimer::singleShot(0, [&] {
            // Runs inside the dialog's own loop, once the dialog is there.
            QFileDialog* shown = nullptr;
            (void)QTest::qWaitFor([&] {
                shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return shown != nullptr;
            });
            if (!shown) return;
            // An ASSERT inside check only returns from check, so checked is still set and the
            // dialog is still rejected.
            check(*shown);
            checked = true;
            // Rejecting ends the modal loop, so Execute returns false.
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
        // The folder is set on the shown dialog, because the fixture's files live only in the
        // temporary folder.
        shown.setDirectory(dir.path());
        EXPECT_EQ(shown.nameFilters(), dialog.NameFilters());
        // The first entry is the one selected when the dialog opens.
        EXPECT_EQ(shown.selectedNameFilter(), "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)");
        // c.JPEG appears because patterns ignore case. f.tif and g.txt match no pattern of the
        // first entry.
        const std::set<std::string> all = {"a.gif", "b.jpg", "c.JPEG", "d.png", "e.bmp", "bad.bmp"};
        EXPECT_EQ(Listed(shown, all), all);

        struct Choice {
            QString entry;
            std::set<std::string> files;
        };
        // Indexes must rise in this order, because the loop below only presses Down and could
        // never reach an entry above the current one.
        const Choice choices[] = {
            {"GIF Image (*.gif)", {"a.gif"}},
            {"JPEG Image File (*.jpeg)", {"c.JPEG"}},
            {"Bitmaps (*.bmp)", {"e.bmp", "bad.bmp"}},
        };
        auto* combo = shown.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        for (const Choice& c : choices) {
            // findText gives -1 for a missing entry, and the ASSERT then ends the check.
            const int i = combo->findText(c.entry);
            ASSERT_GE(i, 0) << c.entry.toStdString();
            // As the user picks it, from the keyboard.
            while (combo->currentIndex() < i)
                QTest::keyClick(combo, Qt::Key_Down);
            EXPECT_EQ(Listed(shown, c.files), c.files) << c.entry.toStdString();
        }
    });
    // The dialog was only ever rejected.
    EXPECT_FALSE(confirmed);
}

TEST_F(RealDialog, ThePreviewShowsThePictureTheLoaderReads) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    // Atomic because the loader may run off the GUI thread. Every call is counted, whether it
    // succeeds or throws.
    std::atomic<int> asked{0};
    dialog.PreviewLoader = [&](plat::TBitmap32& target, const std::string& path,
                               const plat::TLoadLimits&) {
        ++asked;
        // Any path containing "bad" throws, as a loader does on a damaged file, so the preview
        // must stay empty.
        if (path.find("bad") != std::string::npos)
            throw plat::EInvalidGraphic("Bitmap image is not valid");
        // A red 4:1 picture, wider than the preview pane.
        target.SetSize(400, 100);
        target.Clear(plat::Color32(255, 0, 0));
    };
    RunWith(dialog, [&](QFileDialog& shown) {
        auto* preview = shown.findChild<QLabel*>(QStringLiteral("preview"));
        ASSERT_NE(preview, nullptr);
        const auto shows = [preview] { return !preview->pixmap(Qt::ReturnByValue).isNull(); };
        // The signal is emitted directly, as if the user had highlighted e.bmp, without touching
        // the list's selection.
        emit shown.currentChanged(dir.filePath("e.bmp"));
        ASSERT_TRUE(QTest::qWaitFor(shows));
        const QImage image = preview->pixmap(Qt::ReturnByValue).toImage();
        // Shrinking 400 x 100 to 200 wide keeps the 4:1 ratio, so the height is 50, and (100, 25)
        // is the middle pixel.
        EXPECT_EQ(image.width(), 200); // shrunk to the pane, proportions kept
        EXPECT_EQ(image.height(), 50);
        EXPECT_EQ(QColor(image.pixel(100, 25)), QColor(255, 0, 0));

        emit shown.currentChanged(dir.filePath("bad.bmp"));
        // The previous picture is cleared at once, before the loader has even been asked about
        // bad.bmp.
        EXPECT_FALSE(shows());
        // The failing load must have happened before the pane is checked again for staying empty.
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 2; }));
        QTest::qWait(20);
        EXPECT_FALSE(shows());
        // A folder is highlighted, so no load is asked for: asked stays at 2 and the pane stays
        // empty.
        emit shown.currentChanged(dir.path());
        QTest::qWait(20);
        EXPECT_FALSE(shows());
    });
    // Only e.bmp and bad.bmp were passed to the loader.
    EXPECT_EQ(asked, 2);
}

// A slow file's load is told that it is abandoned when the highlight moves on;
// while it ends, only the latest highlight waits, and only its picture shows.
TEST_F(RealDialog, APreviewThatArrivesAfterTheHighlightMovedOnIsDropped) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    // The mutex guards asked, which the loader appends to from its own thread.
    std::mutex mutex;
    std::vector<std::string> asked;
    std::atomic<int> done{0};
    std::atomic<bool> slowStarted{false}, slowToldAbandoned{false};
    dialog.PreviewLoader = [&](plat::TBitmap32& target, const std::string& path,
                               const plat::TLoadLimits& limits) {
        {
            std::lock_guard lock(mutex);
            asked.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
        }
        // Only b.jpg is slow, and it is painted red. Every other file is painted blue.
        const bool slow = path.find("b.jpg") != std::string::npos;
        if (slow) {
            slowStarted = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Polls every 5 ms for up to 10 s until the dialog sets the abandoned flag. Abandoned
            // is tested for null before it is read.
            while (!(limits.Abandoned && *limits.Abandoned) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Recorded so the check can tell whether the flag was set or the 10 s simply ran out.
            slowToldAbandoned = limits.Abandoned && *limits.Abandoned;
            // A little longer, while more highlights come.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // 40 x 40, so that pixel (20, 20) lies inside whichever picture is shown.
        target.SetSize(40, 40);
        target.Clear(slow ? plat::Color32(255, 0, 0) : plat::Color32(0, 0, 255));
        ++done;
    };
    RunWith(dialog, [&](QFileDialog& shown) {
        auto* preview = shown.findChild<QLabel*>(QStringLiteral("preview"));
        ASSERT_NE(preview, nullptr);
        bool sawRed = false;
        // Samples the pane every 2 ms during the whole check, so even a briefly shown red picture
        // is caught.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QPixmap shownNow = preview->pixmap(Qt::ReturnByValue);
            if (!shownNow.isNull() && QColor(shownNow.toImage().pixel(20, 20)) == QColor(255, 0, 0))
                sawRed = true;
        });
        watch.start(2);

        emit shown.currentChanged(dir.filePath("b.jpg"));
        // The later highlights are sent only after the slow load has started, so they all arrive
        // while it blocks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(slowStarted); }));
        // d.png and e.bmp are superseded before the slow load ends. Only c.JPEG, the latest
        // highlight, should be loaded after it.
        for (const char* name : {"d.png", "e.bmp", "c.JPEG"})
            emit shown.currentChanged(dir.filePath(name));
        // Two loads end: the slow b.jpg and c.JPEG. The 15 s limit leaves room for the slow load's
        // own 10 s wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->pixmap(Qt::ReturnByValue).isNull(); }));
        // A little extra time, so a late red result would have had the chance to appear.
        QTest::qWait(50);
        const QImage image = preview->pixmap(Qt::ReturnByValue).toImage();
        // Blue means c.JPEG's picture is shown, not b.jpg's late one.
        EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(0, 0, 255));
        EXPECT_FALSE(sawRed);
        EXPECT_TRUE(slowToldAbandoned);
    });
    std::lock_guard lock(mutex);
    // d.png and e.bmp never reached the loader.
    EXPECT_EQ(asked, (std::vector<std::string>{"b.jpg", "c.JPEG"}));
}

TEST_F(RealDialog, AnOpenDialogWithoutALoaderHasNoPreview) {
    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = pictureFilter;
    RunWith(dialog, [&](QFileDialog& shown) {
        // Without a PreviewLoader the dialog builds no "preview" label.
        EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral("preview")), nullptr);
    });
}

// Pictures that declare 16384 x 16384 pixels (a gigabyte once decoded) in a
// few bytes, each as another program could have written it.
std::vector<std::pair<std::string, picfiles::Bytes>> HostilePictures() {
    // Each pair is a file name and its bytes. The name's extension decides which reader the loader
    // uses.
    std::vector<std::pair<std::string, picfiles::Bytes>> files;
    // Small JPEGs whose frame header is made to say 16384 x 16384: the library
    // fills the rows their data does not reach. A progressive one first keeps
    // every coefficient of the picture.
    const picfiles::TRgbaPicture small{8, 8, picfiles::Bytes(8 * 8 * 4, 0x80)};
    // Grey 8 x 8 RGBA pixels serve as the source of both JPEG kinds.
    for (const auto kind : {picfiles::JpegKind::Baseline, picfiles::JpegKind::Progressive}) {
        picfiles::Bytes jpeg = picfiles::MakeJpeg(small, kind);
        // Looks for the start-of-frame marker, FF C0 for baseline or FF C2 for progressive, after
        // the 2-byte start-of-image marker. The bound i + 9 < size keeps bytes up to i + 8 in
        // range.
        for (size_t i = 2; i + 9 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
                // In the frame header, bytes 5-6 after the marker hold the height and bytes 7-8
                // the width, big-endian, so 0x40 0x00 gives 16384. Only the first frame header
                // found is changed.
                jpeg[i + 5] = 0x40, jpeg[i + 6] = 0;
                jpeg[i + 7] = 0x40, jpeg[i + 8] = 0;
                break;
            }
        files.emplace_back(
            kind == picfiles::JpegKind::Baseline ? "huge.jpg" : "huge-progressive.jpg", jpeg);
    }
    // RLE8 that ends at once: the whole picture is its background.
    files.emplace_back("huge-rle.bmp", picfiles::MakeEmptyRleBmp(16384));
    // Whole and valid: rows that repeat compress a thousandfold.
    files.emplace_back("huge.png", picfiles::MakePngByRows(16384, 16384, [](int, uint8_t* row) {
                           // Every byte is 0xC0, so all rows are identical.
                           std::fill(row, row + 16384 * 4, uint8_t(0xC0));
                       }));
    // A rectangle in a frame of 16384 x 16384 pixels at 96 dpi.
    mffiles::TEmfWriter emf({0, 0, 16383, 16383}, {0, 0, 433487, 433487});
    emf.SolidBrush(mffiles::Rgb(255, 0, 0));
    emf.Select(1);
    emf.Box(mffiles::TEmfWriter::Rectangle, 10, 10, 1000, 1000);
    files.emplace_back("huge.emf", emf.Finish());
    return files;
}

// Measures, while it lives, the longest time the event loop took to answer a
// timer ticking every 10 ms, and the most memory resident at a tick.
class TLoopWatch {
public:
    // The first interval is counted from construction, so a stall right after the watch is made is
    // measured too.
    TLoopWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        last_ = Clock::now();
        timer_.start();
    }
    // Ticks once more, so a gap still under way since the last timer tick is counted.
    std::chrono::milliseconds LongestPause() {
        Tick();
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
    }
    long MostResident() const { return mostResident_; }

private:
    using Clock = std::chrono::steady_clock;
    void Tick() {
        const auto now = Clock::now();
        // With a free loop the gap between ticks stays near 10 ms. Anything longer is time during
        // which the loop could not answer.
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        // Memory is sampled only at ticks, so a brief peak between two ticks can be missed. The
        // test below therefore also reads the process peak.
        mostResident_ = std::max(mostResident_, ResidentBytes());
    }
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
    long mostResident_ = 0;
};

// Runs an event loop, as the dialog's own, until done() holds or the time runs out.
bool LoopUntil(const std::function<bool()>& done, int timeoutMs) {
    // A nested loop: timers and queued signals, including the dialog's preview work, are processed
    // while it runs.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    // With the loop as context, the pending quit is dropped if the loop is destroyed first.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    // The loop is skipped when done() already holds. done() is read again afterwards, so a timeout
    // returns false.
    if (!done()) loop.exec();
    return done();
}

// Makes the file of that name the current one of the file list, as a click does.
bool Highlight(QFileDialog& dialog, const QString& name) {
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view) return false;
    // Rows are compared by display text, so name must match the listing exactly. Returns false
    // when no row matches or no list is found.
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
        const QModelIndex index = view->model()->index(r, 0, view->rootIndex());
        if (index.data().toString() == name) {
            // Changing the current index makes the dialog emit currentChanged, which starts the
            // preview load.
            view->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// A folder of its own pictures only.
class PreviewOfHostilePictures : public RealDialog {
protected:
    // Replaces RealDialog's SetUp so the eight one-byte files are not written. The test writes its
    // own pictures.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

TEST_F(PreviewOfHostilePictures, KeepTheDialogAnsweringAndItsMemoryWithinThePreviewBudget) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : HostilePictures()) {
        picfiles::WriteFile(dir.filePath(QString::fromStdString(name)).toStdString(), bytes);
        names.insert(name);
    }
    // EMF files are played through the player at METAFILE_PLAYER_FILE. The player in force before
    // is saved here and restored at the end.
    plat::imageio::TMetafilePlayer player;
    player.Path = METAFILE_PLAYER_FILE;
    const plat::imageio::TMetafilePlayer saved = plat::imageio::MetafilePlayer();
    plat::imageio::SetMetafilePlayer(player);

    plat::TFileDialog dialog(plat::TFileDialog::Kind::Open);
    dialog.Filter = "Pictures|*.jpg;*.bmp;*.png;*.emf";
    std::atomic<int> done{0};
    dialog.PreviewLoader = [&](plat::TBitmap32& target, const std::string& path,
                               const plat::TLoadLimits& limits) {
        // The destructor counts the call even when LoadFromFile throws, so done also advances for
        // a rejected picture.
        struct TCount {
            std::atomic<int>& n;
            ~TCount() { ++n; }
        } count{done};
        plat::LoadFromFile(target, path, limits);
    };
    RunWith(dialog, [&](QFileDialog& shown) {
        shown.setDirectory(dir.path());
        // Every name must be listed first, because Highlight finds its row by text.
        ASSERT_EQ(Listed(shown, names), names);
        const long before = ResidentBytes();
        const long peakBefore = PeakResidentBytes();
        long mostResident = before;
        int highlighted = 0;
        for (const std::string& name : names) {
            // A fresh watch for each file, so each pause is charged to the file being highlighted.
            TLoopWatch watch;
            ASSERT_TRUE(Highlight(shown, QString::fromStdString(name)));
            ++highlighted;
            // done equal to highlighted means this load and every earlier one has ended. The wait
            // is up to 60 s.
            EXPECT_TRUE(LoopUntil([&] { return done == highlighted; }, 60000)) << name;
            // Keeps the loop running for 30 ms more with a condition that never holds, so the
            // watch also covers the moments right after the load.
            LoopUntil([] { return false; }, 30);
            const auto pause = watch.LongestPause().count();
            mostResident = std::max(mostResident, watch.MostResident());
            std::printf("%s: longest pause %lld ms\n", name.c_str(), (long long)pause);
            // A pause over 100 ms means the event loop was held up while this file was loaded.
            EXPECT_LE(pause, 100) << name;
        }
        const long peakAfter = PeakResidentBytes();
        // If the process peak rose, the peak is used, since it also covers allocations between
        // ticks. Otherwise the highest sampled value is used. Both are measured against the
        // resident size before the first highlight.
        const long grown = (peakAfter > peakBefore ? peakAfter : mostResident) - before;
        std::printf("memory grown by %ld MiB\n", grown >> 20);
        EXPECT_LE(grown, long(plat::TFileDialog::PreviewMemory));
    });
    // Restored after RunWith returns, so later tests use the player that was in force before.
    plat::imageio::SetMetafilePlayer(saved);
}

} // namespace
