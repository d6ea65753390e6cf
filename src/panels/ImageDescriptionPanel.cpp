// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ImageDescriptionPanel.h"

#include "platform/SystemColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {
// Edits a draft text and reports what the user wants through signals, without storing or closing
// anything itself. The editor's keys pass through eventFilter first, which turns Return and Escape
// into doneRequested and cancelRequested; keys that reach the panel from elsewhere go to
// keyPressEvent, which raises the same two signals. The filter also records the editor's focus in
// m_editorFocused, and paintEvent reads that to choose the outline.
constexpr int editorInset = 5;
}

ImageDescriptionPanel::ImageDescriptionPanel(const QString& draft, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("图像描述"), this);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    m_editor = new QPlainTextEdit(this);
    QFont text = font();
    text.setPixelSize(13);
    m_editor->setFont(text);
    // The outline is drawn around the editor by the panel; the editor itself is borderless.
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(editorInset);
    m_editor->setFixedSize(450, 100);
    // Tab moves on to the buttons instead of putting a tab character into the text.
    m_editor->setTabChangesFocus(true);
    m_editor->setAccessibleName(QStringLiteral("图像描述"));
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, SystemColors::controlBackground());
    m_editor->setPalette(editorPalette);
    m_editor->setPlainText(draft);
    // Typing goes on from the end of what is there.
    m_editor->moveCursor(QTextCursor::End);
    m_editor->installEventFilter(this);
    // Connected after setPlainText, so loading the initial draft does not emit draftChanged.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT draftChanged(this->draft()); });
    stack->addWidget(m_editor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setAutoDefault(false);
    m_done = new QPushButton(QStringLiteral("完成"), this);
    m_done->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &ImageDescriptionPanel::cancelRequested);
    connect(m_done, &QPushButton::clicked, this, &ImageDescriptionPanel::doneRequested);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    stack->addLayout(buttons);
}

QString ImageDescriptionPanel::draft() const
{
    return m_editor->toPlainText();
}

bool ImageDescriptionPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_editorFocused = event->type() == QEvent::FocusIn;
            // The outline is painted by the panel, so a focus change in the editor has to repaint
            // the panel.
            update();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Return finishes, as the default button does; Shift+Return starts a new line.
            if (isReturn && !(key->modifiers() & Qt::ShiftModifier)) {
                Q_EMIT doneRequested();
                // Returning true keeps the key from the editor, which would otherwise insert a
                // line break.
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                Q_EMIT cancelRequested();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves keys that a focused child left unhandled, or that arrive while the panel itself has the
// focus. The handled keys return without calling the base class, so they go no further up.
void ImageDescriptionPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Q_EMIT cancelRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused "取消" answers Return itself.
        if (focusWidget() == m_cancel)
            Q_EMIT cancelRequested();
        else
            Q_EMIT doneRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImageDescriptionPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the popover is up and active, the editor takes the keys.
    QPointer<QPlainTextEdit> editor(m_editor);
    // A zero timer runs on the next pass of the event loop, after this show event is done. With
    // the panel as context it is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [editor] {
        if (editor)
            editor->setFocus(Qt::PopupFocusReason);
    });
}

void ImageDescriptionPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(m_editor->geometry());
    QColor outline = SystemColors::secondaryLabel();
    // Scales the colour's own alpha, so a label colour that is already translucent gets fainter
    // still.
    outline.setAlphaF(outline.alphaF() * 0.45);
    const double lineWidth = m_editorFocused ? 2 : 1;
    painter.setPen(QPen(m_editorFocused ? SystemColors::accent() : outline, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path out by half the line width keeps the stroke
    // outside the editor, which would cover it. At width 2 the path moves out by 1 and the stroke
    // fills the 2 pixels around the editor.
    const double grow = lineWidth / 2;
    painter.drawRoundedRect(frame.adjusted(-grow, -grow, grow, grow), 3, 3);
}

} // namespace quillet
