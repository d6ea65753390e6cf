// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PDFImageExportOptionsView.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Texts come back in the order findChildren yields them, and the layout test compares whole lists,
// so moving a label fails it just as changing a word does. Labels with empty text are skipped.
QStringList labelTexts(const QWidget* sheet)
{
    QStringList texts;
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Matches the full button text exactly and gives nullptr when there is no such button, so a caller
// has to check the result before dereferencing it.
QPushButton* button(const QWidget* sheet, const QString& text)
{
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QStringList items(const QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

} // namespace

TEST(PDFImageExportOptionsView, LayoutAndTextsFollowTheScope)
{
    struct Case {
        PDFImageExportScope scope;
        QSize size;
        QStringList texts;
    };
    // The four row texts are the same for both scopes. The cases put a scope's two heading texts
    // before them, and allPages also adds a closing note about the new folder.
    const QStringList rows = { "图片格式", "选择文件大小与画质", "清晰度", "分辨率越高，文件越大" };
    const QList<Case> cases = {
        { PDFImageExportScope::allPages, { 440, 320 },
          QStringList { "导出全部页面为图片", "共 12 页，每页生成一张图片" } + rows + QStringList { "导出时将在所选位置新建文件夹，存放全部图片。" } },
        { PDFImageExportScope::currentPage, { 440, 290 }, QStringList { "导出当前页为图片", "选择图片格式和清晰度" } + rows },
    };
    for (const Case& c : cases) {
        // Both scopes are given 12 pages, but the number is expected in the allPages texts alone.
        PDFImageExportOptionsView sheet(c.scope, 12);
        EXPECT_EQ(sheet.size(), c.size);
        EXPECT_EQ(labelTexts(&sheet), c.texts);
        EXPECT_EQ(items(sheet.formatPicker()), (QStringList { "PNG · 无损", "JPEG · 文件较小" }));
        EXPECT_EQ(items(sheet.dpiPicker()), (QStringList { "300 DPI · 高清", "144 DPI · 较快" }));
        EXPECT_EQ(sheet.formatPicker()->width(), 185);
        // Nothing has been picked yet, so these are the defaults: PNG at 300, which agree with the
        // first entry of each picker.
        EXPECT_EQ(sheet.options(), (PDFImageExportOptions { PDFImageExportFormat::png, 300 }));
        // Asserted rather than expected, because the next two checks dereference the button.
        ASSERT_TRUE(button(&sheet, "继续"));
        EXPECT_TRUE(button(&sheet, "继续")->isDefault());
        EXPECT_GE(button(&sheet, "继续")->minimumWidth(), 64);
        EXPECT_TRUE(button(&sheet, "取消"));
    }
}

TEST(PDFImageExportOptionsView, ContinueReportsTheChoiceAndEscapeCancels)
{
    QWidget host;
    // The last component of this path, Report.pdf, is what the dialog title is compared with
    // below.
    host.setWindowFilePath(QStringLiteral("/somewhere/Report.pdf"));
    host.resize(600, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // Stays empty until the continue callback runs, so a cancelled dialog can be told apart from
    // one that reported the defaults.
    std::optional<PDFImageExportOptions> chosen;
    int cancels = 0;
    // The QPointer turns null when the dialog is destroyed, which is how the test sees that a
    // finished dialog does not linger under its host.
    QPointer<PDFImageExportOptionsView> sheet = PDFImageExportOptionsView::present(
        &host, PDFImageExportScope::allPages, 3, [&] { ++cancels; }, [&](PDFImageExportOptions o) { chosen = o; });
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &host);
    // A dialog of the window, named after its file, that is neither minimised nor maximised.
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Report.pdf"));
    EXPECT_FALSE(sheet->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Index 1 differs from the default in both pickers, so the expected JPEG at 144 can come about
    // only if both choices are read.
    sheet->formatPicker()->setCurrentIndex(1);
    sheet->dpiPicker()->setCurrentIndex(1);
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (PDFImageExportOptions { PDFImageExportFormat::jpeg, 144 }));
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));

    // Emptied so that the checks after the two cancellations cannot pass or fail on the first
    // dialog's answer.
    chosen.reset();
    sheet = PDFImageExportOptionsView::present(&host, PDFImageExportScope::currentPage, 1, [&] { ++cancels; },
                                               [&](PDFImageExportOptions o) { chosen = o; });
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The count is read straight after the key press without waiting, so the cancel callback has
    // to run while the key is handled. The counter carries on over the dialogs: 0 after
    // continuing, 1 after Escape, 2 after the button.
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));

    sheet = PDFImageExportOptionsView::present(&host, PDFImageExportScope::currentPage, 1, [&] { ++cancels; },
                                               [&](PDFImageExportOptions o) { chosen = o; });
    QTest::mouseClick(button(sheet, "取消"), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(chosen);
}
