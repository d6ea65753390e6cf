// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyboardShortcutsDialog.h"
#include "app/QuilletCommands.h"
#include "app/Version.h"
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/SelectedFileShown.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Checks that the window can be worked without a mouse: toolbar controls have spoken names and
// take the focus, Tab reaches them in both directions, and menus and help open from their actions.
// open() prepares a window with two images and waits until it can receive keys. controls() then
// collects what is visible in the toolbar rows at that moment, so a test that wants the markup row
// must switch markup on before calling it.
class KeyboardReachTest : public ::testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }

    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();
    ViewerWindow* window = nullptr;
    DocumentModel* model = nullptr;

    void open()
    {
        const QUrl file = fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, "a.png"));
        model = new DocumentModel;
        model->open({file, fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, "b.png"))});
        window = coordinator.createAppKitWindow(model, false);
        // Wide on purpose: only visible controls are collected, and items pushed into the
        // toolbar's overflow would escape the tests.
        window->resize(1400, 700);
        window->activateWindow();
        // The tests send keys to the application's focus widget, which is of use only once this
        // window is the active one.
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == window && coordinator.commandDocument() == model
                && selectedFileIsShown(*model);
        }));
        // The toolbar lays its items out for the window's width once it is shown.
        ASSERT_TRUE(waitUntil([&] { return toolbar()->zoomControl()->isVisibleTo(window); }));
    }
    NativeToolbarController* toolbar() const { return NativeToolbarRegistry::shared().controller(window); }
    // The controls a person operates in the toolbar rows shown: buttons, fields, pickers, sliders.
    QList<QWidget*> controls() const
    {
        QList<QWidget*> found;
        for (QToolBar* row : {toolbar()->toolbar(), toolbar()->markupAccessory()}) {
            // The markup row may be null or hidden while markup is off; it then simply adds
            // nothing.
            if (!row || !row->isVisible())
                continue;
            // The search is recursive, so controls nested inside a composite toolbar item are
            // found too.
            for (QWidget* widget : row->findChildren<QWidget*>()) {
                const bool operated = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
                    || qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSlider*>(widget);
                // The toolbar's own overflow arrow is Qt's.
                if (operated && widget->isVisibleTo(window) && widget->objectName() != "qt_toolbar_ext_button")
                    found.append(widget);
            }
        }
        return found;
    }
    // Returns the name a screen reader would be given. A widget without an accessible interface
    // gives an empty string, which then fails the test for a Chinese name.
    static QString accessibleName(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
};

// One character from U+4E00 to U+9FFF is enough, so "关于 Quillet" passes and "Quillet" alone does
// not.
bool isChinese(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

} // namespace

TEST_F(KeyboardReachTest, EveryToolbarControlHasAChineseNameAndTakesTheKeyboard)
{
    open();
    model->setMarkupEnabled(true);
    processPendingEvents();
    ASSERT_TRUE(toolbar()->markupAccessory() && toolbar()->markupAccessory()->isVisible());
    const QList<QWidget*> all = controls();
    // Guards the loop below, which would pass without checking anything if the list came back
    // empty.
    ASSERT_GT(all.size(), 20);
    for (QWidget* control : all) {
        // The dot is refused because it marks an internal identifier, such as the object name
        // "Quillet.about.version", announced in place of a label.
        const QString name = accessibleName(control);
        EXPECT_TRUE(isChinese(name) && !name.contains('.'))
            << control->metaObject()->className() << " is announced as \"" << name.toStdString() << '"';
        // Tests the Tab bit alone, so controls that also accept focus by click or wheel pass as
        // well.
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << name.toStdString();
    }
}

TEST_F(KeyboardReachTest, TabAndShiftTabReachEveryToolbarControl)
{
    open();
    QList<QWidget*> wanted;
    // Disabled controls cannot take the focus, so Tab rightly passes over them.
    for (QWidget* control : controls())
        if (control->isEnabled())
            wanted.append(control);
    ASSERT_GT(wanted.size(), 8);
    for (const Qt::KeyboardModifiers direction : QList<Qt::KeyboardModifiers>{Qt::NoModifier, Qt::ShiftModifier}) {
        wanted.first()->setFocus(Qt::OtherFocusReason);
        QSet<QWidget*> reached;
        // Ends as soon as every wanted control has been seen. The limit of 200 steps stops the
        // loop if the focus circles without reaching one of them.
        for (int i = 0; i < 200 && reached.size() < wanted.size(); ++i) {
            // Recorded before the key is sent, so the starting control counts too. Focus may also
            // visit widgets outside the list, which are ignored.
            if (wanted.contains(QApplication::focusWidget()))
                reached.insert(QApplication::focusWidget());
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the backward round sends
            // that key together with the modifier.
            QTest::keyClick(QApplication::focusWidget(), direction ? Qt::Key_Backtab : Qt::Key_Tab, direction);
        }
        for (QWidget* control : wanted)
            EXPECT_TRUE(reached.contains(control)) << accessibleName(control).toStdString()
                                                   << (direction ? " by Shift+Tab" : " by Tab");
    }
}

TEST_F(KeyboardReachTest, F10OpensTheFirstMenuAndEveryMenuHasItsMnemonic)
{
    open();
    QMenuBar* bar = window->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    // Titles must end in a capital letter in brackets, such as "(&F)", since Chinese text has no
    // letter of its own to underline.
    for (QAction* menu : bar->actions())
        EXPECT_TRUE(menu->text().contains(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)$")))) << menu->text().toStdString();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F10);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), bar->actions().first()->menu());
    // An open popup takes the keyboard and mouse input of the application, so it is closed before
    // the window is torn down.
    QApplication::activePopupWidget()->close();
}

TEST_F(KeyboardReachTest, TheHelpMenuShowsTheVersionAndLicenceAndEveryKey)
{
    open();
    QMenu* help = window->findChild<QMenuBar*>()->actions().last()->menu();
    ASSERT_TRUE(help);
    // The dialogs are reached by position: the last item of the last menu is the about box, and
    // the first item is the list of keys.
    help->actions().last()->trigger();
    QDialog* about = nullptr;
    // The search is repeated, and its result assigned, on each try until the dialog is visible. It
    // accepts any QDialog, so it has to run while the about box is the only one open.
    ASSERT_TRUE(waitUntil([&] { return (about = window->findChild<QDialog*>()) && about->isVisible(); }));
    EXPECT_EQ(about->windowTitle(), "关于 Quillet");
    QLabel* version = about->findChild<QLabel*>("Quillet.about.version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), "Quillet " QUILLET_VERSION);
    EXPECT_TRUE(about->findChild<QLabel*>("Quillet.about.licence")->text().contains("GPL-3.0-or-later"));
    about->close();
    // Lets the closing finish before the next dialog is opened.
    processPendingEvents();

    help->actions().first()->trigger();
    KeyboardShortcutsDialog* keys = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (keys = window->findChild<KeyboardShortcutsDialog*>()) && keys->isVisible(); }));
    // Maps the first column, the command's name, to the second, its keys, so the checks do not
    // depend on the order of rows.
    QHash<QString, QString> listed;
    for (int i = 0; i < keys->list()->topLevelItemCount(); ++i)
        listed.insert(keys->list()->topLevelItem(i)->text(0), keys->list()->topLevelItem(i)->text(1));
    EXPECT_EQ(listed.value("全屏"), "F11");
    EXPECT_EQ(listed.value("打开…"), "Ctrl+O");
    // A command with several shortcuts lists them in one cell, joined by "、".
    EXPECT_EQ(listed.value("放大"), "Ctrl+=、Ctrl++");
    EXPECT_EQ(listed.value("下一张图片"), "Space、PgDown");
    EXPECT_FALSE(listed.contains("关于 Quillet")) << "only items with keys";
}
