// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PDFImageExportOptionsView.h"

#include "platform/DialogWindow.h"
#include "platform/SystemColors.h"
#include "model/DocumentModel.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Builds the export sheet in code and turns every way of ending it into one callback. present()
// creates the dialog, stores both callbacks and opens it; the buttons then lead to
// QDialog::finished, whose handler calls onCancel, or onContinue with what options() reads from
// the two pickers. The helpers below make the fonts, labels, icon and rows that the constructor
// stacks in one column. A callback left empty is skipped, yet the sheet still counts as answered.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    // Starts from the application's default font and overrides only size and weight, so the family
    // follows the platform. Pixel sizes match the sheet's fixed pixel layout.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(systemFont(pixelSize, weight));
    if (secondary) {
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
        result->setPalette(palette);
    }
    return result;
}

// Two overlapping photos in a rounded tile.
QPixmap photoTile(qreal devicePixelRatio)
{
    const QSizeF size(36, 36);
    // The bitmap is allocated in device pixels but drawn in logical ones: at a ratio of 2 it holds
    // 72 by 72 pixels, while the coordinates below still run from 0 to 36.
    QPixmap pixmap((size * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tile = SystemColors::accent();
    tile.setAlphaF(0.16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);

    const QColor ink = SystemColors::accent();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shift and tilt apply to the back photo alone; without the restore the front photo and
    // its details would be drawn rotated too.
    painter.save();
    painter.translate(20, 17);
    painter.rotate(-12);
    painter.drawRoundedRect(QRectF(-9, -7, 18, 14), 2, 2);
    painter.restore();
    const QRectF front(8, 13, 18, 14);
    // Rebuilding the colour from its three channels drops the tile's 0.16 alpha. The opaque fill
    // hides the part of the back photo's outline that lies behind the front one.
    painter.setBrush(QColor(tile.red(), tile.green(), tile.blue()).lighter(190));
    painter.drawRoundedRect(front, 2, 2);
    QPainterPath hills;
    // The front photo spans (8, 13) to (26, 27), so the ridge runs (10, 25), (15, 19), (19, 22),
    // (21, 20), (24, 25). The path is left open and unfilled, so no base line appears.
    hills.moveTo(front.left() + 2, front.bottom() - 2);
    hills.lineTo(front.left() + 7, front.top() + 6);
    hills.lineTo(front.left() + 11, front.bottom() - 5);
    hills.lineTo(front.left() + 13, front.bottom() - 7);
    hills.lineTo(front.right() - 2, front.bottom() - 2);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(hills);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(front.right() - 4.5, front.top() + 4), 1.4, 1.4);
    return pixmap;
}

QWidget* optionRow(const QString& title, const QString& detail, QComboBox* picker, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 13, QFont::Medium, false, row));
    texts->addWidget(label(detail, 11, QFont::Normal, true, row));
    // The texts take all spare width and the picker keeps a fixed one, which lines up the pickers
    // of both rows at the right edge.
    layout->addLayout(texts, 1);
    picker->setFixedWidth(185);
    layout->addWidget(picker, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

PDFImageExportOptionsView::PDFImageExportOptionsView(PDFImageExportScope scope, int pageCount, QWidget* parent)
    : QDialog(parent)
    , m_scope(scope)
{
    const bool allPages = scope == PDFImageExportScope::allPages;
    setWindowTitle(QString());
    // The all-pages sheet is 30 pixels taller to hold the folder note added near the bottom. The
    // size is fixed, so a longer text or another row needs a new height here.
    setFixedSize(440, allPages ? 320 : 290);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    icon->setPixmap(photoTile(devicePixelRatioF()));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(3);
    headings->addWidget(label(allPages ? QStringLiteral("导出全部页面为图片") : QStringLiteral("导出当前页为图片"), 17,
                              QFont::DemiBold, false, this));
    // The page count shows up only in the all-pages wording; for a single page it is ignored.
    headings->addWidget(label(allPages ? QStringLiteral("共 ") + QString::number(pageCount) + QStringLiteral(" 页，每页生成一张图片")
                                       : QStringLiteral("选择图片格式和清晰度"),
                              12, QFont::Normal, true, this));
    header->addLayout(headings, 1);
    column->addLayout(header);

    column->addSpacing(22);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addSpacing(22);

    // Each item carries its value as item data, which is what options() reads, so the wording can
    // change freely. The first item added to an empty combo box becomes current, making PNG and
    // 300 DPI the defaults.
    m_format = new QComboBox(this);
    m_format->addItem(QStringLiteral("PNG · 无损"), int(PDFImageExportFormat::png));
    m_format->addItem(QStringLiteral("JPEG · 文件较小"), int(PDFImageExportFormat::jpeg));
    m_dpi = new QComboBox(this);
    m_dpi->addItem(QStringLiteral("300 DPI · 高清"), 300);
    m_dpi->addItem(QStringLiteral("144 DPI · 较快"), 144);
    column->addWidget(optionRow(QStringLiteral("图片格式"), QStringLiteral("选择文件大小与画质"), m_format, this));
    column->addSpacing(18);
    column->addWidget(optionRow(QStringLiteral("清晰度"), QStringLiteral("分辨率越高，文件越大"), m_dpi, this));

    if (allPages) {
        column->addSpacing(17);
        column->addWidget(label(QStringLiteral("导出时将在所选位置新建文件夹，存放全部图片。"), 11, QFont::Normal, true, this));
    }
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    // Push buttons in a dialog are auto-default, so a focused cancel button would otherwise take
    // over Enter from the continue button.
    cancel->setAutoDefault(false);
    auto* proceed = new QPushButton(QStringLiteral("继续"), this);
    proceed->setMinimumWidth(64);
    proceed->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and closing the window reject as well, so every way out answers exactly once.
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_answered)
            return;
        // Set before the callback runs, so a second finished signal raised from inside it is
        // ignored.
        m_answered = true;
        if (result == QDialog::Accepted) {
            if (onContinue)
                onContinue(options());
        } else if (onCancel) {
            onCancel();
        }
    });
}

// Reflects the pickers at the moment of the call, answered or not. The stored integers are cast
// back, so the 144 item yields a resolution of 144.0.
PDFImageExportOptions PDFImageExportOptionsView::options() const
{
    return { PDFImageExportFormat(m_format->currentData().toInt()), double(m_dpi->currentData().toInt()) };
}

// Returns while the sheet is still open; the answer arrives later through one of the callbacks.
// The sheet is deleted after closing, so the returned pointer must not be kept beyond that.
PDFImageExportOptionsView* PDFImageExportOptionsView::present(QWidget* host, PDFImageExportScope scope, int pageCount,
                                                              std::function<void()> onCancel,
                                                              std::function<void(PDFImageExportOptions)> onContinue)
{
    auto* sheet = new PDFImageExportOptionsView(scope, pageCount, host ? host->window() : nullptr);
    DialogWindow::dress(sheet, host);
    sheet->onCancel = std::move(onCancel);
    sheet->onContinue = std::move(onContinue);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
    return sheet;
}

} // namespace quillet
