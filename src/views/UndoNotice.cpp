// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/UndoNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quillet {

namespace {
// Light text on a dark, nearly opaque card: it reads over any photo and either theme.
const QColor cardColour(36, 36, 36, 235);
const QColor textColour(245, 245, 245);
constexpr int bottomMargin = 18;
} // namespace

UndoNotice::UndoNotice(QWidget* parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(14);
    m_label = new QLabel(this);
    QPalette light = m_label->palette();
    light.setColor(QPalette::WindowText, textColour);
    m_label->setPalette(light);
    row->addWidget(m_label);
    m_undo = new QPushButton(QStringLiteral("撤销"), this);
    m_undo->setAutoDefault(false);
    m_undo->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_undo);
    // Dismissing first stops the timer, so expired() does not follow an undo, and a notice
    // presented by a handler of the signal is not hidden again afterwards.
    connect(m_undo, &QPushButton::clicked, this, [this] {
        dismiss();
        Q_EMIT undoRequested();
    });

    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        hide();
        Q_EMIT expired();
    });
    // Hidden explicitly, so that showing the parent does not bring the notice up before present()
    // is called.
    hide();
}

// The text is set before placing because place() measures it through sizeHint(). Starting a
// running timer restarts it, so a second call gets the full interval.
void UndoNotice::present(const QString& text)
{
    m_label->setText(text);
    m_label->setAccessibleName(text);
    adjustSize();
    place();
    show();
    raise();
    m_timer.start();
}

// Emits neither undoRequested() nor expired().
void UndoNotice::dismiss()
{
    m_timer.stop();
    hide();
}

// In a 900 by 650 parent, a 300 by 40 notice goes to x = 300, y = 650 - 40 - 18 = 592. A larger
// hint is cut to the parent's size.
void UndoNotice::place()
{
    const QWidget* area = parentWidget();
    if (!area)
        return;
    const QSize size = sizeHint().boundedTo(area->size());
    resize(size);
    move((area->width() - size.width()) / 2, area->height() - size.height() - bottomMargin);
}

void UndoNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardColour);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace quillet
