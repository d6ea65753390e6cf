// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/EndToEndEnvironment.h"
#include "e2e/X11Session.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <unistd.h>

using namespace quillet::e2e;

namespace {

// Drives the installed program from outside, with real windows, keys, clicks, signals and the
// clipboard, and judges it by window titles, exit codes, screen pixels and saved files. A test
// writes its inputs into the fixture's directories, starts processes with launch() and polls with
// waitUntil() until the window manager's list shows what it expects. Keys go to the focused
// window, so a window has to be found and clicked into before press() is of use. Pictures from
// image() are one flat red, which lets isImageRed() tell the picture from what is drawn over it.
const QColor imageRed(220, 30, 30);

// Each test has its own files, account and channel, and ends every process it started.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps gtest from running the test body, so x11() can dereference
        // the pointer without a check of its own.
        ASSERT_TRUE(EndToEndEnvironment::x11);
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (const auto& process : started) {
            if (process->state() == QProcess::NotRunning)
                continue;
            // Killed rather than asked to terminate: SIGTERM brings up the question about unsaved
            // edits, and a test that failed halfway may have left some.
            process->kill();
            process->waitForFinished(5000);
        }
    }

    X11Session& x11() const { return *EndToEndEnvironment::x11; }

    // Returns at once, without waiting for the process to start; callers poll for its windows or
    // its end. The fixture keeps ownership, and the pointer stays valid while the vector grows
    // because the vector holds pointers, not the processes themselves.
    QProcess* launch(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x11().display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("QT_QPA_PLATFORMTHEME");
        // Launches within one test share this directory, which is where the instance's socket
        // lies, so a second process finds the first. Other tests have another directory and are
        // not found.
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("HOME", home.path());
        // Set as well as HOME, because an inherited XDG_DATA_HOME would take precedence and the
        // recent files list would land outside the test's home.
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        process->setProcessEnvironment(environment);
        // Relative arguments such as "missing.png" are resolved against the test's own files.
        process->setWorkingDirectory(files.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(EndToEndEnvironment::binary, arguments);
        started.push_back(std::move(process));
        return started.back().get();
    }

    // Polls, keeping this program's own X client (the clipboard owner) answering.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        // The condition is tried before the deadline is looked at, so it runs at least once, and a
        // slow condition can overrun the timeout.
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // processEvents() returns early when nothing is pending, so without the sleep this
            // loop would spin.
            QThread::msleep(20);
        }
        return true;
    }

    // QProcess learns of the exit while events are processed, which waitUntil() does between
    // tries; a bare loop around this call would not see the state change.
    static bool hasEnded(const QProcess* process) { return process->state() == QProcess::NotRunning; }

    // Keeps the order of windowsOf(), bottom of the stack first. The process id is 0 once the
    // process has ended, so ask about a running one.
    QList<X11Window> viewerWindows(const QProcess* process) const
    {
        QList<X11Window> windows = x11().windowsOf(process->processId());
        windows.removeIf([](const X11Window& w) { return w.isDialog; });
        return windows;
    }

    QList<X11Window> dialogs(const QProcess* process) const
    {
        QList<X11Window> windows = x11().windowsOf(process->processId());
        windows.removeIf([](const X11Window& w) { return !w.isDialog; });
        return windows;
    }

    // The number of windows must match exactly, and each name must occur somewhere in a title. So
    // {"a.png"} also accepts the edited title "a.png*", while {"a.png*"} accepts only the edited
    // one. A name given twice could be met twice by the same window.
    bool showsWindowsNamed(const QProcess* process, const QStringList& names) const
    {
        const QList<X11Window> windows = viewerWindows(process);
        if (windows.size() != names.size())
            return false;
        for (const QString& name : names)
            if (std::none_of(windows.begin(), windows.end(), [&](const X11Window& w) { return w.name.contains(name); }))
                return false;
        return true;
    }

    // The suffix of the name picks the file format, so "a.jpg" is compressed with loss and its
    // pixels may differ slightly from imageRed.
    QString image(const QString& name, const QSize& size = QSize(320, 240))
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(imageRed);
        const QString path = files.filePath(name);
        // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void.
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // Grey noise around a middling level, like a dim photo: a brighter copy does not clip.
    QString noisyPhoto(const QString& name, const QSize& size)
    {
        QImage picture(size, QImage::Format_RGB32);
        // A fixed seed gives the same picture on every run.
        quint32 state = 12345;
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                // The unsigned state wraps at 32 bits, and the shift keeps its top six bits, 0 to
                // 63, so greys run from 60 to 123. The first pixel has state 87628868, which
                // shifts down to 1 and gives grey 61.
                const int grey = 60 + int(state >> 26);
                row[x] = qRgb(grey, grey, grey);
            }
        }
        const QString path = files.filePath(name);
        EXPECT_TRUE(picture.save(path, nullptr, 95));
        return path;
    }

    // The content is plain text whatever the suffix says, so "x.avif" holds no image either.
    // Leaving the function closes the file, so the words are on disk before a process is launched
    // on it.
    QString textFile(const QString& name)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("words\n");
        return file.fileName();
    }

    // Clicks into the window, so its canvas has the keyboard.
    void clickInto(const X11Window& window)
    {
        // The geometry was read when the window was listed; if the window has moved or changed
        // size since, list it again first.
        const QPoint centre = window.geometry.center();
        ASSERT_TRUE(x11().xdotool({"windowactivate", "--sync", window.id}));
        // Without --sync: the pointer may already be there, and then nothing would move.
        ASSERT_TRUE(x11().xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    }

    // Names no window, so the keys go to whichever one has the focus. Modifiers that happen to be
    // held are lifted for the time of the key press.
    bool press(const QString& keys) { return x11().xdotool({"key", "--clearmodifiers", keys}); }
    // Takes screen coordinates, not window ones, and does not activate anything first.
    bool clickAt(QPoint at)
    {
        return x11().xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    // Whether the screen shows one flat colour around a point, as a control's background does
    // where the photo would be noise.
    bool isFlatAround(QPoint at) const
    {
        const QImage screen = x11().screenshot();
        // The loop reads three pixels to either side, so the point must keep that distance from
        // the left and right edges. For x = 6 it reads 3 to 9. A point too close counts as not
        // flat.
        if (!screen.rect().adjusted(3, 0, -3, 0).contains(at))
            return false;
        // Seven neighbours must be exactly equal, which noise with 64 grey levels will hardly ever
        // produce.
        for (int dx = -3; dx <= 3; ++dx)
            if (screen.pixel(at + QPoint(dx, 0)) != screen.pixel(at))
                return false;
        return true;
    }

    QTemporaryDir files;
    QTemporaryDir runtime;
    QTemporaryDir home;
    // Members are destroyed in reverse order, so as the last one this goes before the directories
    // the processes work in. launch() hands out pointers into it that hold until the test ends.
    std::vector<std::unique_ptr<QProcess>> started;
};

// Accepts a difference of up to 11 in each channel, which leaves room for lossy compression: red
// from 209 to 231, green and blue from 19 to 41.
bool isImageRed(QRgb pixel)
{
    return std::abs(qRed(pixel) - imageRed.red()) < 12 && std::abs(qGreen(pixel) - imageRed.green()) < 12
        && std::abs(qBlue(pixel) - imageRed.blue()) < 12;
}

// A text item on the clipboard, as another Quillet would leave it.
void putTextMarkupOnTheClipboard()
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("Hello"));
    // Black and large on purpose: the save tests count pixels whose red is below 100, and the
    // untouched picture has 220 there.
    data->setData(QStringLiteral("com.local.quillet.text-markup"),
                  R"({"kind":"text","text":"Hello","style":{"strokeColor":"black","fillColor":"clear","lineWidth":3,)"
                  R"("dashStyle":"solid","arrowAtStart":false,"arrowAtEnd":false,"hasShadow":false,"fontSize":64,)"
                  R"("fontFamily":"Helvetica","isBold":true,"isItalic":false,"isUnderlined":false,"textAlignment":1},"rotation":0})");
    // The clipboard takes ownership of the data. On X11 the contents are handed over only on
    // request, so this program has to process events after the paste key, as the waitUntil() after
    // each paste does.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

TEST_F(EndToEnd, APlainLaunchShowsOneEmptyWindow)
{
    QProcess* quillet = launch({});
    ASSERT_TRUE(waitUntil([&] { return viewerWindows(quillet).size() == 1; }));
    // The absence of something cannot be polled for, so a second window or an alert gets time to
    // appear before the counts are taken.
    QThread::msleep(800);
    EXPECT_EQ(viewerWindows(quillet).size(), 1);
    EXPECT_TRUE(dialogs(quillet).isEmpty());
    EXPECT_FALSE(hasEnded(quillet));
}

TEST_F(EndToEnd, ASecondProcessHandsItsFileToTheEmptyWindowAndExitsZero)
{
    QProcess* first = launch({});
    ASSERT_TRUE(waitUntil([&] { return viewerWindows(first).size() == 1; }));
    QProcess* second = launch({image("a.png")});
    ASSERT_TRUE(waitUntil([&] { return hasEnded(second); }));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // Exactly one window may be there, so the file must have gone into the empty one and not into
    // a window of its own.
    EXPECT_TRUE(waitUntil([&] { return showsWindowsNamed(first, {"a.png"}); }));
}

TEST_F(EndToEnd, AFileWhileTheFrontWindowShowsFilesOpensASecondWindow)
{
    QProcess* first = launch({image("a.png")});
    // The title has to show before the second launch; a window still empty could take the second
    // file itself, as in the test above.
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(first, {"a.png"}); }));
    QProcess* second = launch({image("b.png")});
    ASSERT_TRUE(waitUntil([&] { return hasEnded(second); }));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return showsWindowsNamed(first, {"a.png", "b.png"}); }));
}

TEST_F(EndToEnd, FilesFromTheCommandLineAndAHandOverGoOnTheDesktopsRecentList)
{
    const QString first = image("a.png");
    const QString second = image("b.png");
    QProcess* quillet = launch({first});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.png"}); }));
    QProcess* forwarding = launch({second});
    ASSERT_TRUE(waitUntil([&] { return hasEnded(forwarding) && showsWindowsNamed(quillet, {"a.png", "b.png"}); }));
    // Reads the list afresh on each try. A list that does not exist yet reads as empty, so the
    // polling simply goes on.
    const auto listed = [&] {
        QFile list(home.filePath(".local/share/recently-used.xbel"));
        return list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
    };
    // Entries hold encoded file URLs, and the closing quote in the search text keeps a longer path
    // with the same beginning from matching.
    for (const QString& path : {first, second})
        EXPECT_TRUE(waitUntil([&] { return listed().contains("href=\"" + QUrl::fromLocalFile(path).toEncoded() + '"'); }))
            << path.toStdString();
}

TEST_F(EndToEnd, BadArgumentsAloneGiveOneEmptyWindow)
{
    // A directory with an image's suffix, so its name alone does not give it away.
    QDir(files.path()).mkdir("folder.png");
    QProcess* quillet = launch({"--no-such-option", "missing.png", "folder.png", "file:relative.png"});
    ASSERT_TRUE(waitUntil([&] { return viewerWindows(quillet).size() == 1; }));
    QThread::msleep(800);
    EXPECT_EQ(viewerWindows(quillet).size(), 1);
    EXPECT_TRUE(dialogs(quillet).isEmpty());
}

TEST_F(EndToEnd, SavingFromTheCloseQuestionWritesTheFileAndExitsZero)
{
    // A photograph's size: the thumbnail the save starts is still being made as the process ends.
    const QString path = image("a.jpg", QSize(3000, 2000));
    QProcess* quillet = launch({path});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.jpg"}); }));
    putTextMarkupOnTheClipboard();
    clickInto(viewerWindows(quillet).first());
    ASSERT_TRUE(press("ctrl+v"));
    // The title marks the edit.
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.jpg*"}); }));

    // Closing the only window is also what ends the process, once the question is answered.
    ASSERT_TRUE(press("ctrl+w"));
    ASSERT_TRUE(waitUntil([&] { return dialogs(quillet).size() == 1; }));
    // "存储" is the default button.
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(quillet); }));
    EXPECT_EQ(quillet->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillet->exitCode(), 0);

    // Read only after the process has ended, so the file cannot still be in the middle of being
    // written.
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(3000, 2000));
    int marked = 0;
    // Each comparison adds 0 or 1. The picture's red is about 220, so pixels below 100 can only
    // come from the pasted text.
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            marked += qRed(saved.pixel(x, y)) < 100;
    EXPECT_GT(marked, 200) << "the pasted black text is in the pixels";
}

TEST_F(EndToEnd, QuittingWithSaveAllWritesEveryWindowsEditAndExitsZero)
{
    const QString first = image("a.png");
    const QString second = image("b.png");
    QProcess* quillet = launch({first});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.png"}); }));
    QProcess* forwarding = launch({second});
    ASSERT_TRUE(waitUntil([&] { return hasEnded(forwarding) && showsWindowsNamed(quillet, {"a.png", "b.png"}); }));
    putTextMarkupOnTheClipboard();
    // Walks a list taken before the first edit, so the restacking that clickInto() causes does not
    // disturb the loop, and the names in it are still without the star.
    for (const X11Window& window : viewerWindows(quillet)) {
        clickInto(window);
        ASSERT_TRUE(press("ctrl+v"));
        // Both file names have five characters, so the title's start "a.png" becomes "a.png*".
        // Names of another length need another number here.
        const QString edited = window.name.left(5) + "*";
        // The star has to show before the next window is clicked, or the paste could still be
        // under way when the focus moves.
        ASSERT_TRUE(waitUntil([&] {
            const QList<X11Window> now = viewerWindows(quillet);
            return std::any_of(now.begin(), now.end(), [&](const X11Window& w) { return w.name.startsWith(edited); });
        }));
    }

    ASSERT_TRUE(press("ctrl+q"));
    // One question covers both windows, so a single Return has to save them all.
    ASSERT_TRUE(waitUntil([&] { return dialogs(quillet).size() == 1; }));
    // "存储全部" is the default button.
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(quillet); }));
    EXPECT_EQ(quillet->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillet->exitCode(), 0);
    for (const QString& path : {first, second}) {
        const QImage saved(path);
        int marked = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                marked += qRed(saved.pixel(x, y)) < 100;
        EXPECT_GT(marked, 100) << path.toStdString();
    }
}

TEST_F(EndToEnd, SigtermEndsTheProcessAsQuitDoesAndAsksAboutUnsavedEdits)
{
    // Must match the name the program gives its socket, user id included; otherwise the wait below
    // runs out.
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("quillet-%1.socket").arg(::getuid()));
    QProcess* quillet = launch({image("a.png")});
    // Seeing the socket exist first gives meaning to the later check that it is gone.
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.png"}) && QFile::exists(socket); }));
    ::kill(pid_t(quillet->processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return hasEnded(quillet); }));
    EXPECT_EQ(quillet->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillet->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket)) << "no stale socket is left for the next launch";

    // With an edit, the quit question comes first; the process goes once it is answered.
    const QString path = image("b.png");
    quillet = launch({path});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"b.png"}); }));
    putTextMarkupOnTheClipboard();
    clickInto(viewerWindows(quillet).first());
    ASSERT_TRUE(press("ctrl+v"));
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"b.png*"}); }));
    ::kill(pid_t(quillet->processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return dialogs(quillet).size() == 1; }));
    ::kill(pid_t(quillet->processId()), SIGTERM);
    // Time for a second question to appear, if the repeated signal were to bring one up.
    QThread::msleep(300);
    EXPECT_EQ(dialogs(quillet).size(), 1) << "a second SIGTERM asks nothing more";
    EXPECT_FALSE(hasEnded(quillet));
    // "存储全部" is the default button.
    ASSERT_TRUE(x11().xdotool({"windowactivate", "--sync", dialogs(quillet).first().id}));
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(quillet); }));
    EXPECT_EQ(quillet->exitCode(), 0);
    const QImage saved(path);
    int marked = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            marked += qRed(saved.pixel(x, y)) < 100;
    EXPECT_GT(marked, 100) << "the edit was saved";
}

TEST_F(EndToEnd, F11FillsTheScreenWithTheImageAndEscapeGivesTheWindowBack)
{
    QProcess* quillet = launch({image("a.png")});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.png"}); }));
    // Kept to compare with the size after Escape.
    const X11Window before = viewerWindows(quillet).first();
    clickInto(before);
    ASSERT_TRUE(press("F11"));
    // The screenshot covers the whole display, so its rectangle is the geometry a full-screen
    // window must have.
    const QRect screen = x11().screenshot().rect();
    ASSERT_TRUE(waitUntil([&] {
        const QList<X11Window> now = viewerWindows(quillet);
        return now.size() == 1 && now.first().geometry == screen;
    }));
    // Nothing but the image: the middle of the top edge, where the menus and the toolbar were,
    // shows it too.
    QThread::msleep(300);
    const QImage shot = x11().screenshot();
    EXPECT_TRUE(isImageRed(shot.pixel(screen.center())));
    // Fitted to the 1280x900 screen, the 320x240 picture becomes 1200x900 and reaches the top
    // edge. At its own size it would begin more than 300 pixels further down and this point would
    // not be red.
    EXPECT_TRUE(isImageRed(shot.pixel(screen.center().x(), 10)));

    ASSERT_TRUE(press("Escape"));
    // Only the size is compared, so a window that comes back in a slightly different place still
    // passes.
    ASSERT_TRUE(waitUntil([&] {
        const QList<X11Window> now = viewerWindows(quillet);
        return now.size() == 1 && now.first().geometry.size() == before.geometry.size();
    }));
}

TEST_F(EndToEnd, AnUnsupportedFileBesideAGoodOneGivesAnAlertAboveTheWindow)
{
    QProcess* quillet = launch({textFile("notes.txt"), image("a.png")});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.png"}) && dialogs(quillet).size() == 1; }));
    // Give the window manager a moment to settle the stack, then look.
    QThread::msleep(300);
    const QList<X11Window> stack = x11().windowsOf(quillet->processId());
    // Fatal, because last() below needs a list that is not empty; two entries are the viewer
    // window and the alert.
    ASSERT_EQ(stack.size(), 2);
    EXPECT_TRUE(stack.last().isDialog) << "the alert is on top";
    const QImage screen = x11().screenshot();
    const QPoint alertCentre = stack.last().geometry.center();
    // Reading a pixel outside the image is not valid, so the point is checked first.
    ASSERT_TRUE(screen.rect().contains(alertCentre));
    EXPECT_FALSE(isImageRed(screen.pixel(alertCentre))) << "the alert is drawn, not covered by the image";

    // Answering the alert gives the window back: it takes keys again.
    ASSERT_TRUE(x11().xdotool({"windowactivate", "--sync", stack.last().id}));
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitUntil([&] { return dialogs(quillet).isEmpty(); }));
    ASSERT_TRUE(x11().xdotool({"windowactivate", "--sync", viewerWindows(quillet).first().id}));
    ASSERT_TRUE(press("ctrl+w"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(quillet); }));
    EXPECT_EQ(quillet->exitCode(), 0);
}

TEST_F(EndToEnd, ALoneUnsupportedFileGivesAnEmptyWindowWithTheAlertOnTop)
{
    QProcess* quillet = launch({textFile("x.avif")});
    ASSERT_TRUE(waitUntil([&] { return viewerWindows(quillet).size() == 1 && dialogs(quillet).size() == 1; }));
    QThread::msleep(300);
    const QList<X11Window> stack = x11().windowsOf(quillet->processId());
    ASSERT_EQ(stack.size(), 2);
    EXPECT_TRUE(stack.last().isDialog) << "the alert is on top";
}

TEST_F(EndToEnd, TwoLaunchesAtTheSameMomentMakeOneInstance)
{
    QProcess* first = launch({image("a.png")});
    QProcess* second = launch({image("b.png")});
    ASSERT_TRUE(waitUntil([&] { return hasEnded(first) || hasEnded(second); }));
    // Either process may become the instance, so the roles follow from which one ended. Had both
    // ended, running would be the second one and the window check below would fail.
    QProcess* running = hasEnded(first) ? second : first;
    QProcess* ended = running == first ? second : first;
    EXPECT_EQ(ended->exitCode(), 0);
    // The one instance shows both files, one window each.
    EXPECT_TRUE(waitUntil([&] { return showsWindowsNamed(running, {"a.png", "b.png"}); }));
    EXPECT_FALSE(hasEnded(running));
}

namespace {
// Averages the three channels over all pixels, from 0 to 255; flat imageRed would give (220 + 30 +
// 30) / 3, about 93.3. An unreadable file divides 0 by 0, and the checks on the resulting NaN
// fail.
double meanOfFile(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(image.pixel(x, y)) + qGreen(image.pixel(x, y)) + qBlue(image.pixel(x, y));
    return sum / (3.0 * image.width() * image.height());
}
} // namespace

TEST_F(EndToEnd, AnAdjustmentSavedThenDrawnOnAndSavedAgainIsInTheFileOnce)
{
    const QString path = noisyPhoto("photo.jpg", QSize(1600, 1200));
    // Measured from the file and not from the generator, so the loss from compression is in the
    // baseline too.
    const double original = meanOfFile(path);
    QProcess* quillet = launch({path});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"photo.jpg"}); }));
    const X11Window window = viewerWindows(quillet).first();
    clickInto(window);
    const QRect client = window.geometry;
    // The character after the name matters: "photo.jpg*" is the edited title, and "photo.jpg "
    // with a space is the one without unsaved edits. The bare name would match both.
    const auto titled = [&](const QString& title) {
        const QList<X11Window> now = viewerWindows(quillet);
        return now.size() == 1 && now.first().name.startsWith(title);
    };

    // Markup on from the toolbar's pen, right-aligned in the toolbar; the strip appears under it.
    ASSERT_TRUE(clickAt(QPoint(client.right() - 268, client.top() + 23)));
    // The strip's colour button, tenth from the left at its fixed sizes and spacing.
    const QPoint adjustments(client.left() + 398, client.top() + 68);
    // Noise shows at this point until the strip covers it, so flat colour means the strip has
    // opened and its button can be clicked.
    ASSERT_TRUE(waitUntil([&] { return isFlatAround(QPoint(client.left() + 6, adjustments.y())); }));
    ASSERT_TRUE(clickAt(adjustments));
    // The same test for the panel the button opens, at a point 80 to the left of the button and
    // 100 below it.
    ASSERT_TRUE(waitUntil([&] { return isFlatAround(adjustments + QPoint(-80, 100)); }));
    // The brightness slider takes the focus first; three page steps make it 0.3.
    ASSERT_TRUE(press("Tab"));
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(press("Prior"));
    ASSERT_TRUE(waitUntil([&] { return titled("photo.jpg*"); }));
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(press("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return titled("photo.jpg "); }));
    const double first = meanOfFile(path);
    EXPECT_GT(first, original + 40) << "the saved photo is brighter";

    // A stroke with the pen near the top-left corner, then a second save.
    const QPoint from(client.left() + 60, client.top() + 140);
    // One xdotool call carries the whole drag, so the button stays down through both moves, from
    // (60, 140) to (100, 160) within the window.
    ASSERT_TRUE(x11().xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                               "mousemove", QString::number(from.x() + 20), QString::number(from.y() + 10),
                               "mousemove", QString::number(from.x() + 40), QString::number(from.y() + 20),
                               "mouseup", "1"}));
    ASSERT_TRUE(waitUntil([&] { return titled("photo.jpg*"); }));
    ASSERT_TRUE(press("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return titled("photo.jpg "); }));
    // The stroke hardly counts among 1.92 million pixels: 2000 of them changed by the full 255
    // would shift the mean by about 0.27. Brightening a second time would shift it far more than
    // 1.
    EXPECT_NEAR(meanOfFile(path), first, 1) << "the brightness is written once, not again with the stroke";
}

TEST_F(EndToEnd, CopyWithNothingSelectedGivesOtherApplicationsThePictureAndTheFile)
{
    const QString path = image("a.png", QSize(400, 300));
    QProcess* quillet = launch({path});
    ASSERT_TRUE(waitUntil([&] { return showsWindowsNamed(quillet, {"a.png"}); }));
    // Removes what an earlier test may have left, which could otherwise pass for the copied
    // picture.
    QGuiApplication::clipboard()->clear();
    clickInto(viewerWindows(quillet).first());
    ASSERT_TRUE(press("ctrl+r"));
    ASSERT_TRUE(press("ctrl+c"));
    // This program asks the running Quillet for the clipboard, as a chat or an editor would.
    QImage pasted;
    // The key press returns before the program has copied anything, so missing or unreadable data
    // just means another try.
    ASSERT_TRUE(waitUntil([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasFormat(QStringLiteral("image/png")))
            return false;
        pasted = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        return !pasted.isNull();
    }));
    // One quarter turn makes 400x300 into 300x400, whose middle is the point (150, 200) checked
    // next.
    EXPECT_EQ(pasted.size(), QSize(300, 400)) << "the picture as shown, turned";
    EXPECT_TRUE(isImageRed(pasted.pixel(150, 200)));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
}
