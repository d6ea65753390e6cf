// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DialogWindow.h"
#include "platform/QtDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextLayout>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Opens alerts, prompts and save panels, acts on them as a user would and checks the answers. Each
// request takes a callback, and its dialog is then looked for among the application's top-level
// widgets, so a test makes the request, waits for the dialog, uses it and waits for the answer.
// The search spans the whole application, so a dialog left visible would be found by whichever
// test looks next. The rest covers moving a file to the trash and how Chinese text wraps.
QInputDialog* shownPrompt()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Gives every visible alert rather than the first, so a test can tell one that was replaced from
// one that has another beside it.
QList<QMessageBox*> visibleAlerts()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

// The text as read: the marks that keep words whole when lines wrap are not drawn.
QString shownText(QString text)
{
    return text.remove(QChar(0x2060));
}

AlertRequest alertOver(QWidget* window, const QString& message)
{
    AlertRequest alert;
    alert.parentWindow = window;
    alert.title = QStringLiteral("操作失败");
    alert.message = message;
    // The only button is the cancel one, so dismissing the box answers with its index, 0.
    alert.buttons = {{QStringLiteral("好"), ButtonRole::cancel}};
    return alert;
}
} // namespace

TEST(QtDesktopServices, AnAlertOverAWindowNotOnScreenYetWaitsForTheWindow)
{
    QtDesktopServices services;
    QWidget window;
    window.resize(400, 300);
    // Laid out off screen, as a window waiting for its first file is.
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    window.show();
    // No button has this index, so a 0 later on can only have come from the callback.
    int answer = -2;
    services.showAlert(alertOver(&window, QStringLiteral("不支持的文件类型：txt")), [&](int button) { answer = button; });
    // Time enough for an alert that does not wait to show itself.
    test::expectQuietFor(50);
    EXPECT_TRUE(visibleAlerts().isEmpty()) << "it would sit behind the window once that appears";

    // The attribute is looked at when a window is shown, so the window is hidden, changed and
    // shown again.
    window.hide();
    window.setAttribute(Qt::WA_DontShowOnScreen, false);
    window.show();
    ASSERT_TRUE(test::waitUntil([] { return visibleAlerts().size() == 1; }));
    QMessageBox* box = visibleAlerts().first();
    // The alert that had to wait still belongs to the window it was asked for.
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(shownText(box->informativeText()), QStringLiteral("不支持的文件类型：txt"));
    box->reject();
    EXPECT_TRUE(test::waitUntil([&] { return answer == 0; }));
}

TEST(QtDesktopServices, AnAlertOfTheSameKindTakesThePlaceOfTheOneShown)
{
    QtDesktopServices services;
    QWidget window;
    window.show();
    QList<int> answers;
    for (const QString& message : {QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("第三")}) {
        AlertRequest alert = alertOver(&window, message);
        alert.kind = QStringLiteral("error");
        services.showAlert(alert, [&answers](int button) { answers.append(button); });
        // Puts each alert on screen before the next is asked for, so there is one to replace.
        test::processPendingEvents();
    }
    // Another kind stays beside it.
    services.showAlert(alertOver(&window, QStringLiteral("别的")), [](int) {});
    test::processPendingEvents();

    const QList<QMessageBox*> shown = visibleAlerts();
    ASSERT_EQ(shown.size(), 2);
    QStringList texts;
    for (QMessageBox* box : shown)
        texts.append(shownText(box->informativeText()));
    // Top-level widgets come in no fixed order, so the texts are sorted before they are compared.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("别的"), QStringLiteral("第三")}));
    // Three alerts were asked for and two replaced, so there are two answers; the third box is
    // still open.
    EXPECT_EQ(answers, (QList<int>{0, 0})) << "the replaced ones were answered with their cancel button";
    for (QMessageBox* box : shown)
        box->reject();
    // Lets the last answer arrive while the list its callback writes to still exists.
    test::processPendingEvents();
}

TEST(QtDesktopServices, TheTextPromptShowsItsTitleAsItsMessageWithALineSizedField)
{
    QtDesktopServices services;
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TextPromptRequest request;
    request.title = QStringLiteral("修改注释");
    request.placeholder = QStringLiteral("输入注释内容");
    request.initialText = QStringLiteral("旧的");
    request.confirmTitle = QStringLiteral("完成");
    request.cancelTitle = QStringLiteral("取消");
    request.parentWindow = &window;
    // The outer optional tells whether the callback has run, the inner one whether the user gave a
    // text or cancelled.
    std::optional<std::optional<QString>> answer;
    services.promptForText(request, [&](std::optional<QString> text) { answer = text; });

    QInputDialog* prompt = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
    QStringList visibleTexts;
    // The title has to appear in a label inside the dialog, not just in its title bar.
    for (QLabel* label : prompt->findChildren<QLabel*>())
        if (label->isVisible())
            visibleTexts << label->text();
    EXPECT_TRUE(visibleTexts.contains(QStringLiteral("修改注释"))) << visibleTexts.join(u'|').toStdString();
    auto* field = prompt->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->width(), 260);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("输入注释内容"));
    EXPECT_EQ(field->text(), QStringLiteral("旧的"));

    // Typing replaces the selection. Without it the new text would be added to the initial one.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("new"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("new"));
}

TEST(QtDesktopServices, APasswordPromptTakesAsManyCharactersAsAPdfAndClearsItsFieldBeforeAnswering)
{
    QtDesktopServices services;
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
        TextPromptRequest request;
        request.title = QStringLiteral("「locked.pdf」受密码保护");
        request.hidesText = true;
        // The prompt may destroy its field before it answers. The pointer then turns null instead
        // of dangling.
        QPointer<QLineEdit> field;
        std::optional<std::optional<QString>> answer;
        // Starts as something other than empty, so the check below cannot pass without the
        // callback having stored a value.
        QString fieldWhenAnswered = QStringLiteral("not answered");
        services.promptForText(request, [&](std::optional<QString> text) {
            answer = text;
            // Taken inside the callback, because the field has to be empty by the time the
            // password is handed over, not some time later.
            fieldWhenAnswered = field ? field->text() : QString();
        });
        QInputDialog* prompt = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
        field = prompt->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        // Of the 200 characters typed the field keeps 127, and the confirmed answer is exactly
        // those.
        QTest::keyClicks(field, QString(200, u'x'));
        EXPECT_EQ(field->text().size(), 127);
        QTest::keyClick(field, confirmed ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        // Cancelling gives no text at all, which differs from confirming an empty one.
        EXPECT_EQ(*answer, confirmed ? std::optional<QString>(QString(127, u'x')) : std::nullopt);
        EXPECT_EQ(fieldWhenAnswered, QString());
        // What the closed prompt has left in the queue runs before the next round looks for a
        // visible one.
        test::processPendingEvents();
    }
}

TEST(QtDesktopServices, TheSavePanelShowsTheFilesTypeAndGivesANameWithoutExtensionTheChosenTypes)
{
    QtDesktopServices services;
    QTemporaryDir folder;
    const QStringList filters{QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                              QStringLiteral("TIFF (*.tiff *.tif)")};
    // Runs one save panel from opening to answer. It returns the type shown at first and the file
    // name finally chosen, both empty if no panel appeared.
    const auto ask = [&](const QString& suggested, const QString& typed, const QString& filter) {
        SavePanelRequest request;
        request.directory = folder.path();
        request.suggestedFileName = suggested;
        request.nameFilters = filters;
        std::optional<std::optional<QUrl>> answer;
        services.chooseSaveDestination(request, [&](std::optional<QUrl> url) { answer = url; });
        QFileDialog* dialog = nullptr;
        // An ASSERT returns without a value, which a lambda returning a pair does not allow, so
        // this expects and the missing dialog is handled below.
        EXPECT_TRUE(test::waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        }));
        if (!dialog)
            return std::pair{QString(), QString()};
        // Read before the type list is touched, so it is the type the panel derived from the
        // suggested name.
        const QString shownFilter = dialog->selectedNameFilter();
        // Chosen the way a user does, from the type list.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        EXPECT_NE(types, nullptr);
        // The keys only move upwards and stop at the first entry, so a case can only ask for a
        // type above the one shown: from JPEG, one press reaches PNG.
        while (types && !filter.isEmpty() && types->currentText() != filter && types->currentIndex() > 0)
            QTest::keyClick(types, Qt::Key_Up);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(field, nullptr);
        // The name is typed after the type is chosen, so the extension it gets is that of the type
        // selected by then.
        if (field)
            field->setText(typed);
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        const QString chosen = answer && *answer ? QFileInfo((*answer)->toLocalFile()).fileName() : QString();
        return std::pair{shownFilter, chosen};
    };
    struct Case {
        const char* suggested;
        const char* typed;
        const char* filter;
        const char* shownFilter;
        const char* chosen;
    };
    // "scan" gets back ".TIF" as the suggested name spelled it. "copy" takes ".png" from the type
    // chosen by hand, and "kept.jpeg" has an extension already and stays. No filter matches
    // ".webp", so the panel shows the first one, PNG, and "odd" becomes "odd.png".
    for (const Case& c : {Case{"photo.jpg", "photo", "", "JPEG (*.jpg *.jpeg)", "photo.jpg"},
                          Case{"scan.TIF", "scan", "", "TIFF (*.tiff *.tif)", "scan.TIF"},
                          Case{"photo.jpg", "copy", "PNG (*.png)", "JPEG (*.jpg *.jpeg)", "copy.png"},
                          Case{"photo.jpg", "kept.jpeg", "", "JPEG (*.jpg *.jpeg)", "kept.jpeg"},
                          Case{"odd.webp", "odd", "", "PNG (*.png)", "odd.png"}}) {
        const auto [shownFilter, chosen] = ask(QString::fromUtf8(c.suggested), QString::fromUtf8(c.typed),
                                               QString::fromUtf8(c.filter));
        EXPECT_EQ(shownFilter, QString::fromUtf8(c.shownFilter)) << c.suggested;
        EXPECT_EQ(chosen, QString::fromUtf8(c.chosen)) << c.suggested << " " << c.typed;
    }
}

namespace {

// Overwrites the stack below the caller, where the frames of calls that have returned were.
[[gnu::noinline]] void scribbleOverReturnedFrames()
{
    // Volatile keeps the compiler from dropping writes that nobody reads, and staying out of line
    // gives the array a frame of its own below the caller's.
    volatile unsigned char scribble[256 * 1024];
    for (size_t i = 0; i < sizeof scribble; ++i)
        scribble[i] = 0xA5;
}

} // namespace

TEST(QtDesktopServices, TheSavePanelsTypeListStillWorksLongAfterThePanelWasOpened)
{
    QtDesktopServices services;
    QTemporaryDir folder;
    SavePanelRequest request;
    request.directory = folder.path();
    request.suggestedFileName = QStringLiteral("photo.jpeg");
    request.nameFilters = {QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)")};
    std::optional<std::optional<QUrl>> answer;
    services.chooseSaveDestination(request, [&](std::optional<QUrl> url) { answer = url; });
    // The call that opened the panel has returned. A handler still referring to one of its locals
    // would find these bytes there, where otherwise the old values might happen to survive and
    // hide the mistake.
    scribbleOverReturnedFrames();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // Away from the suggested type and back: the suggested name's own extension comes back, not
    // the type's first.
    QTest::keyClick(types, Qt::Key_Up);
    // Makes sure the key really changed the type. Otherwise coming back to JPEG below would show
    // nothing.
    ASSERT_EQ(types->currentText(), QStringLiteral("PNG (*.png)"));
    QTest::keyClick(types, Qt::Key_Down);
    ASSERT_EQ(types->currentText(), QStringLiteral("JPEG (*.jpg *.jpeg)"));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("copy"));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    // The JPEG type lists "*.jpg" first, so ".jpeg" can only come from the suggested "photo.jpeg".
    EXPECT_EQ(QFileInfo((*answer)->toLocalFile()).fileName(), QStringLiteral("copy.jpeg"));
}

// The trash is reached through a library loaded when first used: a file goes to the home trash
// (made when missing), with the record the file managers read to put it back.
TEST(QtDesktopServices, MovesAFileToTheHomeTrashAndSaysWhyOneCannotBe)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Read by the library once, when it first needs it, which is here.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QString path = home.filePath(QStringLiteral("照片.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a photo");
    file.close();

    QtDesktopServices services;
    EXPECT_EQ(services.moveToTrash(path), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The trash keeps two entries for a file: its contents under "files", and under "info" a
    // record of the same name with ".trashinfo" added.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/Trash/files/照片.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/Trash/info/照片.jpg.trashinfo"))));

    // The file has gone from this path by now, so a second move has nothing to take and must say
    // why.
    const std::optional<PlatformFailure> failure = services.moveToTrash(path);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, PlatformFailure::Kind::trashRefused);
    EXPECT_FALSE(failure->reason.isEmpty());
}

TEST(QtDesktopServices, AlertsAndPromptsAreDialogsOfTheirWindowTitledWithItsFile)
{
    QtDesktopServices services;
    QWidget window;
    window.setWindowFilePath(QStringLiteral("/somewhere/Report.pdf"));
    window.resize(400, 300);
    window.show();
    // An alert over a window not yet on screen is held back, so the window has to be there before
    // the dialogs are asked for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    services.showAlert(alertOver(&window, QStringLiteral("PDF 第 3 页在所选分辨率下过大，请改用 144 DPI")), [](int) {});
    TextPromptRequest prompt;
    prompt.title = QStringLiteral("「Report.pdf」受密码保护");
    prompt.parentWindow = &window;
    services.promptForText(prompt, [](std::optional<QString>) {});
    // Both have to be up at once, since the loop below takes one of each.
    ASSERT_TRUE(test::waitUntil([] { return visibleAlerts().size() == 1 && shownPrompt(); }));
    for (QWidget* dialog : {static_cast<QWidget*>(visibleAlerts().first()), static_cast<QWidget*>(shownPrompt())}) {
        // The prompt has a title of its own, but the title bar shows the name of the window's file
        // without its folder.
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Report.pdf")) << dialog->metaObject()->className();
        EXPECT_EQ(dialog->parentWidget(), &window);
        // The widget parent is Qt's own relation. The transient parent is what the window system
        // gets to know, so that it keeps the dialog with its window.
        EXPECT_EQ(dialog->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << dialog->metaObject()->className();
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    }
    visibleAlerts().first()->reject();
    shownPrompt()->reject();
}

TEST(DialogWindow, ChineseTextWrapsAtSpacesAndPunctuationButNeverInsideAWord)
{
    const QString text = QStringLiteral("PDF 第 12 页在所选分辨率下过大，请改用 144 DPI。文件会从原文件夹移到废纸篓");
    const QString wrapped = DialogWindow::wrappedAtPunctuation(text);
    QString shown = wrapped;
    shown.remove(QChar(0x2060));
    // Without the joining marks the text has to be the original, so wrapping adds those marks and
    // changes nothing else.
    EXPECT_EQ(shown, text) << "it reads the same";

    // Laid out as narrow as it goes, each line ends at a space or after punctuation.
    QFont font;
    font.setPixelSize(13);
    // 20 pixels hold barely one character of this size, so the text breaks wherever a break is
    // allowed. The wider ones test ordinary lines.
    for (const double width : {20.0, 120.0, 200.0}) {
        QTextLayout layout(wrapped, font);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The line's positions count the joining marks, so the piece is cut from the marked
            // text first and cleaned afterwards. Trimming drops the space a line broke at.
            lines << wrapped.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
        }
        layout.endLayout();
        // Spaces at the breaks were trimmed away, so both sides are compared without any. This
        // shows that no other character was lost or repeated.
        EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' '))) << width;
        for (const QString& line : lines) {
            // Either ending would mean the word 分辨率 had been split over two lines.
            EXPECT_FALSE(line.endsWith(QStringLiteral("分")) || line.endsWith(QStringLiteral("分辨"))) << line.toStdString();
            // An empty line stands in as a space, which is neither punctuation nor a letter, so it
            // fails the next check.
            const QChar last = line.isEmpty() ? QChar(' ') : line.back();
            EXPECT_TRUE(last.isPunct() || last.isLetterOrNumber()) << line.toStdString();
        }
        // These 11 characters at about 13 pixels each need some 143, more than 120, yet they stay
        // on one line and run over its width rather than break. At 200 they may share a line with
        // their neighbours, so that width is let through.
        EXPECT_TRUE(lines.contains(QStringLiteral("页在所选分辨率下过大，")) || width > 120) << width;
    }
}
