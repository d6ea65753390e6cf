#include "platform/QtDesktopServices.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
QInputDialog* shownPrompt()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}
} // namespace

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
    std::optional<std::optional<QString>> answer;
    services.promptForText(request, [&](std::optional<QString> text) { answer = text; });

    QInputDialog* prompt = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
    QStringList visibleTexts;
    for (QLabel* label : prompt->findChildren<QLabel*>())
        if (label->isVisible())
            visibleTexts << label->text();
    EXPECT_TRUE(visibleTexts.contains(QStringLiteral("修改注释"))) << visibleTexts.join(u'|').toStdString();
    auto* field = prompt->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->width(), 260);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("输入注释内容"));
    EXPECT_EQ(field->text(), QStringLiteral("旧的"));

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("new"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("new"));
}
