// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ImageSizeEditorView.h"

#include "platform/SystemColors.h"
#include "model/DocumentModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace quillet {

namespace {

// Lets the user choose a new image size by preset, by width and height in several units, or by
// percentage, and asks the document to resize on confirmation. The size is held as unrounded
// pixels in m_pixelWidth and m_pixelHeight; the fields only show it converted by displayValue and
// write it back through pixels(). Setters change the state and end in refresh(), which rewrites
// the controls with picker and checkbox signals blocked, so an edit does not loop. Rounding to
// whole pixels waits until accept().
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    result->setFont(font);
    if (secondary) {
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
        result->setPalette(palette);
    }
    return result;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A group of controls on a faint rounded plate.
class RoundedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Starting from the label colour gives a plate that contrasts with the background in light
        // and dark themes alike.
        QColor fill = SystemColors::label();
        // The faintest fill of the system, at a third of its strength.
        fill.setAlphaF(0.1f * 0.34f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Format 'f' avoids exponents: 1000000 stays "1000000", where the default format would give
// "1e+06".
QString wholeNumber(double value)
{
    return QString::number(std::round(value), 'f', 0);
}

// The preset values are written in the POSIX locale: the whole text must be a number.
std::optional<double> parsePosixNumber(const QString& text)
{
    // Empty text and text with a space at either end, such as " 640", give no value.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    QLocale posix = QLocale::c();
    // Without this option "1,024" would be read as 1024.
    posix.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = posix.toDouble(text, &ok);
    // The conversion also accepts words such as "inf" and "nan", so a finite result is checked
    // separately.
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

int confirmedSide(double pixels)
{
    // Halves away from zero; never below one pixel; beyond int the model refuses the size.
    const double rounded = std::round(pixels);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up as 1.
    if (!(rounded >= 1))
        return 1;
    // Converting a double beyond the range of int is undefined, so 1e12 is capped at 2147483647
    // before the cast.
    return rounded >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(rounded);
}

} // namespace

const QString ImageSizeEditorView::customPreset = QStringLiteral("自定义");

const QList<int>& ImageSizeEditorView::presets()
{
    static const QList<int> values{320, 640, 800, 1024, 1280, 1920};
    return values;
}

// Shows at most two decimals in the user's locale and drops trailing zeros: 12.50 becomes 12.5 and
// 640.00 becomes 640.
QString ImageSizeEditorView::formatNumber(double value)
{
    const QLocale locale;
    if (!std::isfinite(value))
        return locale.toString(value);
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    // Zeros are only cut behind a decimal point; without this check 100 would shrink to 1.
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A tiny negative such as -0.001 is rounded to -0.00 and stripped to -0, which is shown as
    // plain 0.
    if (text == locale.negativeSign() + locale.zeroDigit())
        text = locale.zeroDigit();
    return text;
}

// Reads the number in the user's locale, so "12,5" is 12.5 where the comma is the decimal sign.
// Blank, malformed or infinite input gives no value, and the caller then keeps the old one.
std::optional<double> ImageSizeEditorView::parseNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

ImageSizeEditorView::ImageSizeEditorView(DocumentModel* document, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
{
    const std::optional<QSizeF> size = document ? document->currentImagePixelSize() : std::nullopt;
    if (size) {
        // A side of at least 1 keeps the later divisions by the original size away from zero.
        m_originalWidth = std::max(size->width(), 1.0);
        m_originalHeight = std::max(size->height(), 1.0);
    }
    m_pixelWidth = m_originalWidth;
    m_pixelHeight = m_originalHeight;

    setWindowTitle(QStringLiteral("图像尺寸"));
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(label(QStringLiteral("图像尺寸"), 18, QFont::DemiBold, false, this));
    header->addWidget(label(QStringLiteral("原始尺寸：") + wholeNumber(m_originalWidth) + QStringLiteral(" × ")
                                + wholeNumber(m_originalHeight) + QStringLiteral(" 像素"),
                            12, QFont::Normal, true, this));
    column->addLayout(header);

    auto* settings = new RoundedPanel(this);
    auto* rows = new QVBoxLayout(settings);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(16);

    auto* pickers = new QHBoxLayout;
    m_presetPicker = new QComboBox(settings);
    // The same text serves as caption and data, so refresh() can find this entry through m_preset.
    m_presetPicker->addItem(customPreset, customPreset);
    // The separator takes index 1, so a combo box index does not match a position in presets();
    // entries are looked up by their data instead.
    m_presetPicker->insertSeparator(1);
    for (int preset : presets())
        m_presetPicker->addItem(QStringLiteral("%1 × %1").arg(preset), QString::number(preset));
    m_unitPicker = new QComboBox(settings);
    for (ImageSizeUnit unit : allImageSizeUnits())
        m_unitPicker->addItem(rawValue(unit), int(unit));
    pickers->addWidget(label(QStringLiteral("预设"), 13, QFont::Normal, false, settings));
    pickers->addWidget(m_presetPicker, 1);
    pickers->addSpacing(8);
    pickers->addWidget(label(QStringLiteral("单位"), 13, QFont::Normal, false, settings));
    pickers->addWidget(m_unitPicker, 1);
    rows->addLayout(pickers);
    rows->addWidget(divider(settings));

    auto* dimensions = new QHBoxLayout;
    dimensions->setAlignment(Qt::AlignBottom);
    m_widthField = dimensionField(
        QStringLiteral("宽度"), [this] { return widthValue(); }, [this](double v) { setWidthValue(v); }, dimensions);
    auto* times = label(QStringLiteral("×"), 16, QFont::Medium, true, settings);
    times->setContentsMargins(0, 0, 0, 6);
    dimensions->addWidget(times, 0, Qt::AlignBottom);
    m_heightField = dimensionField(
        QStringLiteral("高度"), [this] { return heightValue(); }, [this](double v) { setHeightValue(v); }, dimensions);
    rows->addLayout(dimensions);
    rows->addWidget(divider(settings));

    auto* resolutionRow = new QHBoxLayout;
    m_resolutionField = dimensionField(
        QStringLiteral("分辨率"), [this] { return m_resolution; }, [this](double v) { setResolution(v); },
        resolutionRow);
    // dimensionField puts the title in as placeholder; the resolution field goes without one.
    m_resolutionField->setPlaceholderText(QString());
    m_resolutionUnitPicker = new QComboBox(settings);
    for (ImageResolutionUnit unit : allImageResolutionUnits())
        m_resolutionUnitPicker->addItem(rawValue(unit), int(unit));
    m_resolutionUnitPicker->setFixedWidth(150);
    resolutionRow->addWidget(m_resolutionUnitPicker, 0, Qt::AlignBottom);
    rows->addLayout(resolutionRow);

    auto* options = new QHBoxLayout;
    m_proportionsBox = new QCheckBox(QStringLiteral("保持宽高比"), settings);
    m_resampleBox = new QCheckBox(QStringLiteral("重新采样图像"), settings);
    options->addWidget(m_proportionsBox);
    options->addSpacing(12);
    options->addWidget(m_resampleBox);
    options->addStretch(1);
    rows->addLayout(options);
    column->addWidget(settings);

    auto* result = new RoundedPanel(this);
    auto* resultRow = new QHBoxLayout(result);
    resultRow->setContentsMargins(14, 14, 14, 14);
    auto* output = new QVBoxLayout;
    output->setSpacing(2);
    output->addWidget(label(QStringLiteral("输出尺寸"), 12, QFont::Normal, true, result));
    m_outputSize = label(QString(), 14, QFont::Medium, false, result);
    output->addWidget(m_outputSize);
    resultRow->addLayout(output);
    resultRow->addStretch(1);
    auto* summary = new QVBoxLayout;
    summary->setSpacing(2);
    m_percentage = label(QString(), 14, QFont::DemiBold, false, result);
    m_fileSize = label(QString(), 12, QFont::Normal, true, result);
    summary->addWidget(m_percentage, 0, Qt::AlignRight);
    summary->addWidget(m_fileSize, 0, Qt::AlignRight);
    resultRow->addLayout(summary);
    column->addWidget(result);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_ok = buttons->addButton(QStringLiteral("好"), QDialogButtonBox::AcceptRole);
    m_cancel->setAutoDefault(false);
    m_ok->setAutoDefault(false);
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(64);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImageSizeEditorView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImageSizeEditorView::reject);
    column->addWidget(buttons);

    // The pickers are connected only after they are filled. Adding the first item already changes
    // the current index, which would run a setter and refresh() before the other controls exist.
    connect(m_presetPicker, &QComboBox::currentIndexChanged, this,
            [this](int index) { setPreset(m_presetPicker->itemData(index).toString()); });
    connect(m_unitPicker, &QComboBox::currentIndexChanged, this,
            [this](int index) { setUnit(ImageSizeUnit(m_unitPicker->itemData(index).toInt())); });
    connect(m_resolutionUnitPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        setResolutionUnit(ImageResolutionUnit(m_resolutionUnitPicker->itemData(index).toInt()));
    });
    connect(m_proportionsBox, &QCheckBox::toggled, this, &ImageSizeEditorView::setScaleProportionally);
    connect(m_resampleBox, &QCheckBox::toggled, this, &ImageSizeEditorView::setResampleImage);

    // Fills the controls before the height is fixed, so the size hint takes in the final texts.
    refresh();
    setFixedHeight(sizeHint().height());
    m_widthField->setFocus();
    m_widthField->selectAll();
}

// Returns at once with the dialog open. The dialog deletes itself when closed, so a caller must
// not use the pointer after that.
ImageSizeEditorView* ImageSizeEditorView::present(DocumentModel* document, QWidget* host)
{
    auto* sheet = new ImageSizeEditorView(document, host ? host->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
    return sheet;
}

QLineEdit* ImageSizeEditorView::dimensionField(const QString& title, std::function<double()> read,
                                               std::function<void(double)> write, QBoxLayout* row)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    stack->addWidget(label(title, 12, QFont::Normal, true, this));
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(title);
    stack->addWidget(field);
    row->addLayout(stack, 1);

    // Every keystroke that makes a number is taken over; the field is rewritten in the
    // number format only once the user leaves it, so typing is never disturbed.
    connect(field, &QLineEdit::textEdited, this, [this, field, write](const QString& text) {
        // Text that is not yet a number, such as "" or "-", leaves the size alone.
        if (const std::optional<double> value = parseNumber(text)) {
            // Set only while write runs, because the setter calls refresh(), which skips this
            // field. Otherwise typing "12." would be rewritten to "12" before the next digit; the
            // other side still follows at once.
            m_typingField = field;
            write(*value);
            m_typingField = nullptr;
        }
    });
    // No field is marked as being typed in by now, so this one is rewritten too and "12." becomes
    // "12".
    connect(field, &QLineEdit::editingFinished, this, [this] { refresh(); });
    m_numberFields.append({field, std::move(read)});
    return field;
}

// Copies the state into the controls and changes none of it. setText does not emit textEdited, so
// the fields need no signal blocker.
void ImageSizeEditorView::refresh()
{
    for (const auto& [field, read] : m_numberFields)
        if (field != m_typingField)
            field->setText(formatNumber(read()));
    {
        // Unblocked, a new index would call setPreset, which calls refresh() again from inside
        // itself.
        const QSignalBlocker quiet(m_presetPicker);
        const int index = m_presetPicker->findData(m_preset);
        // A preset with no entry in the list falls back to the custom one at index 0.
        m_presetPicker->setCurrentIndex(index >= 0 ? index : 0);
    }
    for (QComboBox* picker : {m_unitPicker, m_resolutionUnitPicker}) {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(picker->findData(picker == m_unitPicker ? int(m_unit) : int(m_resolutionUnit)));
    }
    for (auto [box, on] : {std::pair{m_proportionsBox, m_scaleProportionally}, std::pair{m_resampleBox, m_resampleImage}}) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    m_outputSize->setText(wholeNumber(m_pixelWidth) + QStringLiteral(" × ") + wholeNumber(m_pixelHeight)
                          + QStringLiteral(" 像素"));
    m_percentage->setText(resultPercentage());
    m_fileSize->setText(resultFileSize());
}

// Leaves the pixel size as it is; only the physical units read differently. 720 pixels are 10
// inches at 72 per inch and 5 inches at 144.
void ImageSizeEditorView::setResolution(double resolution)
{
    m_resolution = resolution;
    refresh();
}

void ImageSizeEditorView::setUnit(ImageSizeUnit unit)
{
    m_unit = unit;
    refresh();
}

void ImageSizeEditorView::setResolutionUnit(ImageResolutionUnit unit)
{
    m_resolutionUnit = unit;
    refresh();
}

// A numeric preset sets both sides to the same length, whatever the proportions setting: "640"
// turns a 1600 × 900 image into 640 × 640. The custom text does not parse as a number, so choosing
// it keeps the current size.
void ImageSizeEditorView::setPreset(const QString& preset)
{
    m_preset = preset;
    if (const std::optional<double> side = parsePosixNumber(preset)) {
        m_pixelWidth = *side;
        m_pixelHeight = *side;
    }
    refresh();
}

// Switching this on does not change the current size; the ratio is applied at the next edit of
// width or height.
void ImageSizeEditorView::setScaleProportionally(bool on)
{
    m_scaleProportionally = on;
    refresh();
}

// Has no part in the shown sizes or the estimate; the flag is handed to the document in accept().
void ImageSizeEditorView::setResampleImage(bool on)
{
    m_resampleImage = on;
    refresh();
}

// Brings the resolution to pixels per inch: 100 per centimetre gives 254. Anything below 1,
// including zero and negative input, counts as 1, so displayValue can divide by the result.
double ImageSizeEditorView::pixelsPerInch() const
{
    const double perUnit = std::max(m_resolution, 1.0);
    return m_resolutionUnit == ImageResolutionUnit::pixelsPerInch ? perUnit : perUnit * 2.54;
}

double ImageSizeEditorView::displayValue(double pixels, double original) const
{
    const double r = pixelsPerInch();
    switch (m_unit) {
    case ImageSizeUnit::pixels: return pixels;
    case ImageSizeUnit::percent: return pixels / original * 100;
    case ImageSizeUnit::inches: return pixels / r;
    case ImageSizeUnit::centimeters: return pixels / r * 2.54;
    case ImageSizeUnit::millimeters: return pixels / r * 25.4;
    case ImageSizeUnit::points: return pixels / r * 72;
    }
    return pixels;
}

// The inverse of displayValue, and the two must stay so, or a field would change its number when
// left. With an original side of 800, 50 percent gives 400 pixels. The result keeps its fraction.
double ImageSizeEditorView::pixels(double value, double original) const
{
    const double r = pixelsPerInch();
    switch (m_unit) {
    case ImageSizeUnit::pixels: return value;
    case ImageSizeUnit::percent: return value * original / 100;
    case ImageSizeUnit::inches: return value * r;
    case ImageSizeUnit::centimeters: return value / 2.54 * r;
    case ImageSizeUnit::millimeters: return value / 25.4 * r;
    case ImageSizeUnit::points: return value / 72 * r;
    }
    return value;
}

double ImageSizeEditorView::widthValue() const
{
    return displayValue(m_pixelWidth, m_originalWidth);
}

// Takes a width in the chosen unit. The other side comes from the original ratio, not the current
// one, so repeated edits do not add up rounding errors: for 1600 × 900, a width of 800 gives a
// height of 450. An edit by hand also ends any preset.
void ImageSizeEditorView::setWidthValue(double value)
{
    m_pixelWidth = pixels(value, m_originalWidth);
    if (m_scaleProportionally)
        m_pixelHeight = m_pixelWidth * m_originalHeight / m_originalWidth;
    m_preset = customPreset;
    refresh();
}

double ImageSizeEditorView::heightValue() const
{
    return displayValue(m_pixelHeight, m_originalHeight);
}

// Mirrors setWidthValue with the sides swapped: for 1600 × 900, a height of 450 gives a width of
// 800.
void ImageSizeEditorView::setHeightValue(double value)
{
    m_pixelHeight = pixels(value, m_originalHeight);
    if (m_scaleProportionally)
        m_pixelWidth = m_pixelHeight * m_originalWidth / m_originalHeight;
    m_preset = customPreset;
    refresh();
}

// Compares widths only: 400 out of 1600 shows 25%, whatever the height.
QString ImageSizeEditorView::resultPercentage() const
{
    return QString::asprintf("%.0f%%", m_pixelWidth / m_originalWidth * 100);
}

// Scales the present file size by the change in area. 800 × 450 out of 1600 × 900 is a quarter of
// the pixels, so 4 MB is estimated as 1 MB. Without a document both sizes are 0.
QString ImageSizeEditorView::resultFileSize() const
{
    const qint64 bytes = m_document ? m_document->currentFileByteSize() : 0;
    double ratio = (m_pixelWidth * m_pixelHeight) / (m_originalWidth * m_originalHeight);
    // Catches NaN as well as a negative ratio, which arises when just one side is negative.
    if (!(ratio >= 0))
        ratio = 0;
    const double estimate = ratio * double(bytes);
    // The largest qint64 is about 9.22e18; a larger double cannot be converted, so the estimate is
    // capped just below that.
    const qint64 estimatedBytes = estimate >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(estimate);
    const QLocale locale;
    return locale.formattedDataSize(estimatedBytes, 1, QLocale::DataSizeSIFormat) + QStringLiteral("（原为 ")
        + locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat) + QStringLiteral("）");
}

void ImageSizeEditorView::accept()
{
    // The document may have been destroyed while the dialog was open; confirming then counts as
    // cancelling.
    if (!m_document) {
        reject();
        return;
    }
    // The dialog closes only if the document accepts the size; after a refusal it stays open with
    // the entries kept.
    if (m_document->resizeCurrentImage(confirmedSide(m_pixelWidth), confirmedSide(m_pixelHeight), m_resampleImage))
        QDialog::accept();
}

} // namespace quillet
