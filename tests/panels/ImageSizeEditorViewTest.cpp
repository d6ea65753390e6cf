// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "panels/ImageSizeEditorView.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Numbers in these tests are read and typed as a user in mainland China writes them.
class LocaleScope {
public:
    // The member `previous` is default-constructed before this body runs, and a
    // default-constructed QLocale takes the current default locale. It therefore holds the old
    // default, which the destructor puts back even when a failed ASSERT leaves the test early.
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous); }

private:
    QLocale previous;
};

// A window showing a 4000 × 3000 image whose file on disk has the given size in bytes.
struct ShownImage {
    // Declared before `url`, which is built from its path, and destroyed after the members below
    // it. The directory and the file in it are removed at that point.
    QTemporaryDir folder;
    QUrl url;
    QWidget window;
    DocumentModel model;
    ZoomableImageView canvas;

    // The file gets a length but no PNG data; the pixels reach the canvas straight from a filled
    // QImage. Image size and file size can thus be chosen independently, and a test needs no real
    // picture of 2,000,000 bytes.
    explicit ShownImage(QSize size = QSize(4000, 3000), qint64 fileBytes = 2'000'000)
        : url(QUrl::fromLocalFile(folder.filePath(QStringLiteral("photo.png"))))
    {
        QFile file(url.toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(fileBytes);
        file.close();
        model.open({url});
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        // The canvas has its URL and image before it is attached, so the model meets a canvas that
        // already shows the opened file.
        canvas.setLoadedURL(url);
        canvas.setImage(image);
        model.attachImageCanvas(&canvas);
        window.resize(700, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Callers that close the sheet keep the result in a QPointer, since a closed sheet may already
    // be deleted when they look at it again.
    ImageSizeEditorView* presentSheet()
    {
        ImageSizeEditorView* sheet = ImageSizeEditorView::present(&model, &window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }
};

// Selecting everything first makes the first key replace the old text; otherwise "50" would be
// added to "100". Keys arrive one by one, so typing "800" takes the field through 8 and 80, and
// checks belong after the last key.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

void choose(QComboBox* picker, const QString& text)
{
    const int index = picker->findText(text);
    // The match is exact, and a missing text gives -1, which would clear the picker's selection.
    // The ASSERT leaves this helper but not the calling test.
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
}

} // namespace

TEST(ImageSizeEditorView, StartsFromTheImageSizeInPixels)
{
    // Must come before the sheet, whose first texts are written during construction: the fields
    // group thousands in this locale, while the output label shows plain 4000.
    LocaleScope chinese(QLocale(QLocale::Chinese, QLocale::China));
    ShownImage shown;
    ImageSizeEditorView sheet(&shown.model);
    EXPECT_EQ(sheet.width(), 520);
    EXPECT_EQ(sheet.widthField()->text(), QStringLiteral("4,000"));
    EXPECT_EQ(sheet.heightField()->text(), QStringLiteral("3,000"));
    EXPECT_EQ(sheet.resolutionField()->text(), QStringLiteral("72"));
    EXPECT_EQ(sheet.presetPicker()->currentText(), QStringLiteral("自定义"));
    EXPECT_EQ(sheet.unitPicker()->currentText(), QStringLiteral("像素"));
    EXPECT_EQ(sheet.resolutionUnitPicker()->currentText(), QStringLiteral("像素/英寸"));
    EXPECT_TRUE(sheet.proportionsBox()->isChecked());
    EXPECT_TRUE(sheet.resampleBox()->isChecked());
    EXPECT_EQ(sheet.outputSizeLabel()->text(), QStringLiteral("4000 × 3000 像素"));
    EXPECT_EQ(sheet.percentageLabel()->text(), QStringLiteral("100%"));
    // The original size has no accessor of its own, so its label is looked up among the child
    // widgets.
    QStringList texts;
    for (QLabel* label : sheet.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("原始尺寸：4000 × 3000 像素"))) << texts.join('|').toStdString();

    QStringList presets, units;
    for (int i = 0; i < sheet.presetPicker()->count(); ++i)
        presets << sheet.presetPicker()->itemText(i);
    for (int i = 0; i < sheet.unitPicker()->count(); ++i)
        units << sheet.unitPicker()->itemText(i);
    // The empty text counts as an entry, so the first preset size sits at index 2.
    EXPECT_EQ(presets, QStringList({"自定义", "", "320 × 320", "640 × 640", "800 × 800", "1024 × 1024", "1280 × 1280",
                                    "1920 × 1920"}));
    EXPECT_EQ(units, QStringList({"像素", "%", "英寸", "厘米", "毫米", "点"}));
}

TEST(ImageSizeEditorView, UnitsAndResolutionOnlyChangeHowTheSizeIsShown)
{
    // For a width of 4000 pixels: 4000 / 72 is 55.56 inches; 4000 / 300 × 2.54 is 33.87 cm, but
    // 13.33 cm when the 300 are pixels per centimetre; 4000 / 300 × 72 is 960 points. The German
    // case expects the same 33.87 with a decimal comma.
    struct Case { QLocale locale; QString unit; QString resolution; QString resolutionUnit; QString width; };
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const Case cases[] = {
        {chinese, "%", "72", "像素/英寸", "100"},
        {chinese, "英寸", "72", "像素/英寸", "55.56"},
        {chinese, "厘米", "300", "像素/英寸", "33.87"},
        {chinese, "厘米", "300", "像素/厘米", "13.33"},
        {chinese, "毫米", "300", "像素/英寸", "338.67"},
        {chinese, "点", "300", "像素/英寸", "960"},
        {chinese, "英寸", "0", "像素/英寸", "4,000"}, // no resolution counts as 1 pixel per inch
        {chinese, "英寸", "-5", "像素/英寸", "4,000"},
        {QLocale(QLocale::German, QLocale::Germany), "厘米", "300", "像素/英寸", "33,87"},
    };
    ShownImage shown;
    for (const Case& c : cases) {
        LocaleScope locale(c.locale);
        // A new sheet for each case keeps the unit and resolution of the previous one from
        // carrying over. It is declared after the locale, so it is also gone before the locale is
        // restored.
        ImageSizeEditorView sheet(&shown.model);
        choose(sheet.unitPicker(), c.unit);
        choose(sheet.resolutionUnitPicker(), c.resolutionUnit);
        type(sheet.resolutionField(), c.resolution);
        EXPECT_EQ(sheet.widthField()->text(), c.width) << c.unit.toStdString() << " at " << c.resolution.toStdString();
        // The pixel width must not be read back from the rounded text: 55.56 × 72 would give
        // 4000.32.
        EXPECT_DOUBLE_EQ(sheet.pixelWidth(), 4000);
        EXPECT_EQ(sheet.outputSizeLabel()->text(), QStringLiteral("4000 × 3000 像素"));
    }
}

TEST(ImageSizeEditorView, TypedSizesFollowProportionsAndPresets)
{
    LocaleScope chinese(QLocale(QLocale::Chinese, QLocale::China));
    ShownImage shown;
    ImageSizeEditorView sheet(&shown.model);

    choose(sheet.unitPicker(), "%");
    type(sheet.widthField(), "50");
    EXPECT_EQ(sheet.heightField()->text(), QStringLiteral("50"));
    EXPECT_EQ(sheet.outputSizeLabel()->text(), QStringLiteral("2000 × 1500 像素"));
    EXPECT_EQ(sheet.percentageLabel()->text(), QStringLiteral("50%"));

    // A preset is square whatever the proportions say, and leaves the unit alone.
    choose(sheet.presetPicker(), "1024 × 1024");
    EXPECT_EQ(sheet.outputSizeLabel()->text(), QStringLiteral("1024 × 1024 像素"));
    EXPECT_EQ(sheet.unitPicker()->currentText(), QStringLiteral("%"));
    choose(sheet.unitPicker(), "像素");
    // The height follows the image's own 4:3 ratio, 800 × 3000 / 4000 = 600, and not the square
    // left by the preset.
    type(sheet.widthField(), "800");
    EXPECT_EQ(sheet.presetPicker()->currentText(), QStringLiteral("自定义"));
    EXPECT_EQ(sheet.outputSizeLabel()->text(), QStringLiteral("800 × 600 像素"));

    // With proportions off, a new height leaves the width.
    QTest::mouseClick(sheet.proportionsBox(), Qt::LeftButton, {}, QPoint(4, sheet.proportionsBox()->height() / 2));
    EXPECT_FALSE(sheet.scaleProportionally());
    type(sheet.heightField(), "1000");
    EXPECT_EQ(sheet.outputSizeLabel()->text(), QStringLiteral("800 × 1000 像素"));

    // Text that is no number leaves the value, and the field shows the value again when left.
    type(sheet.heightField(), "abc");
    EXPECT_EQ(sheet.pixelHeight(), 1000);
    // The signal is sent by hand because the test never moves the focus away from the field.
    Q_EMIT sheet.heightField()->editingFinished();
    EXPECT_EQ(sheet.heightField()->text(), QStringLiteral("1,000"));
    // Grouped and fractional input in the user's notation.
    type(sheet.heightField(), "1,234.5");
    // The fraction stays in the sheet's value; rounding to whole pixels comes with the resize.
    EXPECT_EQ(sheet.pixelHeight(), 1234.5);
}

TEST(ImageSizeEditorView, EstimatesTheFileSizeFromTheAreaRatio)
{
    LocaleScope chinese(QLocale(QLocale::Chinese, QLocale::China));
    ShownImage shown;
    ImageSizeEditorView sheet(&shown.model);
    struct Case { QString width, height, summary; };
    // A check box reacts over its indicator and text, and its centre can lie beyond both when it
    // is stretched. Clicking 4 pixels from the left edge hits the indicator. With proportions off,
    // the second field typed below does not change the first.
    QTest::mouseClick(sheet.proportionsBox(), Qt::LeftButton, {}, QPoint(4, sheet.proportionsBox()->height() / 2));
    // The estimate is file size × new area / old area. 2000 × 1500 is a quarter of 4000 × 3000, so
    // 2,000,000 bytes become 500,000; doubling both sides gives four times as much. One extra
    // column adds 500 bytes, which disappears in the rounding to 2.0 MB.
    const Case cases[] = {
        {"2000", "1500", "500.0 kB（原为 2.0 MB）"},
        {"8000", "6000", "8.0 MB（原为 2.0 MB）"},
        {"4001", "3000", "2.0 MB（原为 2.0 MB）"},
        {"-4000", "3000", "0 字节（原为 2.0 MB）"}, // a negative ratio estimates nothing
    };
    for (const Case& c : cases) {
        type(sheet.widthField(), c.width);
        type(sheet.heightField(), c.height);
        EXPECT_EQ(sheet.fileSizeLabel()->text(), c.summary);
    }
}

TEST(ImageSizeEditorView, ReturnResizesToTheRoundedSizeAndCloses)
{
    LocaleScope chinese(QLocale(QLocale::Chinese, QLocale::China));
    ShownImage shown(QSize(400, 300));
    QPointer<ImageSizeEditorView> sheet = shown.presentSheet();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &shown.window);
    // If proportions stayed on, typing the height 12.5 would replace the width by 12.5 × 400 /
    // 300, about 16.67.
    QTest::mouseClick(sheet->proportionsBox(), Qt::LeftButton, {}, QPoint(4, sheet->proportionsBox()->height() / 2));
    type(sheet->widthField(), "0.4");
    type(sheet->heightField(), "12.5");
    QTest::keyClick(sheet->heightField(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    // The width 0.4 would round to 0 and is raised to 1 pixel; 12.5 rounds up to 13.
    EXPECT_EQ(shown.canvas.image().size(), QSize(1, 13));
    EXPECT_TRUE(shown.model.editedURLs().contains(shown.url));
}

TEST(ImageSizeEditorView, EscapeDiscardsEverything)
{
    ShownImage shown(QSize(400, 300));
    QPointer<ImageSizeEditorView> sheet = shown.presentSheet();
    type(sheet->widthField(), "100");
    QTest::keyClick(sheet->widthField(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_EQ(shown.canvas.image().size(), QSize(400, 300));
    EXPECT_TRUE(shown.model.editedURLs().isEmpty());

    // The next sheet starts again from the image.
    sheet = shown.presentSheet();
    EXPECT_EQ(sheet->pixelWidth(), 400);
    // Closes the sheet while the window and the model it works on still exist.
    sheet->reject();
}

TEST(ImageSizeEditorView, AFailedResizeKeepsTheSheetAndTheTypedValues)
{
    LocaleScope chinese(QLocale(QLocale::Chinese, QLocale::China));
    ShownImage shown(QSize(400, 300), 0);
    shown.model.attachImageCanvas(nullptr); // the canvas went away: nothing can be resized
    QPointer<ImageSizeEditorView> sheet = shown.presentSheet();
    // The unreadable file has no size: one pixel each way, and an estimate of nothing.
    EXPECT_EQ(sheet->outputSizeLabel()->text(), QStringLiteral("1 × 1 像素"));
    type(sheet->widthField(), "20");
    QTest::keyClick(sheet->widthField(), Qt::Key_Return);
    // A close that was merely queued would happen here, so the visibility check below really shows
    // that the sheet stayed open.
    test::processPendingEvents();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("20"));
    EXPECT_EQ(sheet->outputSizeLabel()->text(), QStringLiteral("20 × 20 像素"));
    // The percentage is relative to the fallback width of 1 pixel: 20 / 1 is 2000%.
    EXPECT_EQ(sheet->percentageLabel()->text(), QStringLiteral("2000%"));
    EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("无法调整当前图像的尺寸"));
    sheet->reject();
}
