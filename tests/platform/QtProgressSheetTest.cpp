// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtDesktopServices.h"

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Through the window system, where a modal dialog holds a window's input.
void clickThroughWindowSystem(QWidget* button)
{
    // The click goes to the native window, so the button's centre has to be given in window
    // coordinates. The window must have been shown first, because a top-level widget has no window
    // handle before that.
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

// Takes the first dialog found anywhere below the window, or null when there is none. The first
// test also polls it for null to see that the dialog has gone.
QDialog* progressDialogOf(QWidget* window)
{
    for (QDialog* dialog : window->findChildren<QDialog*>())
        return dialog;
    return nullptr;
}

} // namespace

// Follows one sheet through three stages: created but unseen, shown after the delay, and ended. A
// click counter on each window tells at every stage whether input gets through.
TEST(QtProgressSheet, HoldsWindowInputAtOnceShowsAfterDelayAndReleasesWhenEnded)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("按钮"), &window);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // A second window that is not the request's parent. Its clicks must still arrive, which tells
    // a hold on one window from a hold on the whole application.
    QWidget other;
    auto* otherButton = new QPushButton(QStringLiteral("另一个"), &other);
    int otherClicks = 0;
    QObject::connect(otherButton, &QPushButton::clicked, [&] { ++otherClicks; });
    window.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    QtDesktopServices services;
    ProgressRequest request;
    request.text = QStringLiteral("正在存储「a.png」…");
    request.delayMilliseconds = 200;
    request.parentWindow = &window;
    auto sheet = services.beginProgress(request, {});

    QDialog* dialog = progressDialogOf(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DontShowOnScreen)); // nothing seen yet
    // The 200 ms delay is still running here, yet the parent's button must stay at 0 clicks while
    // the other window's button reaches 1.
    clickThroughWindowSystem(button);
    clickThroughWindowSystem(otherButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(otherClicks, 1);

    // Both conditions are needed, since isVisible() can be true for a dialog that the attribute
    // keeps off the screen.
    QTRY_VERIFY(!dialog->testAttribute(Qt::WA_DontShowOnScreen) && dialog->isVisible());
    clickThroughWindowSystem(button);
    EXPECT_EQ(clicks, 0);

    // Dropping the handle ends the sheet. The dialog pointer must not be used from here on, so the
    // wait looks the dialog up afresh.
    sheet.reset();
    QTRY_COMPARE(progressDialogOf(&window), nullptr);
    clickThroughWindowSystem(button);
    EXPECT_EQ(clicks, 1);
}

TEST(QtProgressSheet, StopButtonAndEscapeStopOnce)
{
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QtDesktopServices services;
    ProgressRequest request;
    request.text = QStringLiteral("正在导出第 1 页，共 3 页");
    request.stopTitle = QStringLiteral("停止");
    request.delayMilliseconds = 0;
    request.parentWindow = &window;
    int stops = 0;
    auto sheet = services.beginProgress(request, [&] { ++stops; });
    QDialog* dialog = progressDialogOf(&window);
    ASSERT_NE(dialog, nullptr);
    QTRY_VERIFY(dialog->isVisible() && !dialog->testAttribute(Qt::WA_DontShowOnScreen));
    QPushButton* stop = nullptr;
    // The button is found by its title, which also proves that stopTitle reached the dialog.
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
        if (candidate->text() == QStringLiteral("停止"))
            stop = candidate;
    ASSERT_NE(stop, nullptr);
    // Two ways to stop, one after the other on the same dialog. The callback may run for the first
    // only, so the count is 1 and not 2.
    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(dialog->isVisible()); // the work ends the sheet, not the button
}

TEST(QtProgressSheet, IsADialogOfItsWindowWhoseBarShowsTheFractionDone)
{
    QWidget window;
    // The dialog's title is expected to be the last part of this path, without the folder.
    window.setWindowFilePath(QStringLiteral("/somewhere/Report.pdf"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QtDesktopServices services;
    ProgressRequest request;
    request.text = QStringLiteral("正在导出第 1 页，共 5 页");
    request.delayMilliseconds = 0;
    request.parentWindow = &window;
    auto sheet = services.beginProgress(request, {});
    QDialog* dialog = progressDialogOf(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Report.pdf"));
    // The mask is non-zero if either hint is set, so this demands that both are absent.
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    auto* bar = dialog->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 0) << "only under way until it is told more";
    // The bar is read right after the call with no event loop in between, so setProgress has to
    // update it directly. The 2 becomes the value and the 5 the maximum, replacing the busy state
    // that a maximum of 0 stands for.
    sheet->setProgress(2, 5);
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 2);
}
