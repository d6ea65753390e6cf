// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/TextFormattingPanel.h"

#include "platform/SystemColors.h"
#include "panels/MarkupStyleBinding.h"
#include "panels/PaintedIcon.h"
#include "panels/PanelToggleButton.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Edits the text part of the model's markup style. Controls write through style bindings or a
// style edit, and refresh() copies the model back, so a toggle changes its look only from the
// model's state. The size field alone can hold a pending edit: commitFontSize() takes it when
// editing finishes, when another control is pressed or when the panel hides, and refresh() leaves
// focused, edited text alone. The helpers ahead of the panel draw backings and the colour swatch,
// and turn typed text into a clamped size.
QColor quaternaryFill()
{
    QColor fill = SystemColors::label();
    fill.setAlphaF(0.06);
    return fill;
}

// A rounded backing in the quaternary fill behind a group of controls.
class FilledGroup : public QWidget {
public:
    FilledGroup(double radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, quaternaryFill());
    }

private:
    double m_radius;
};

// The text colour menu's button: a swatch of the named stroke colour.
class ColorSwatchButton : public QAbstractButton {
public:
    // Takes a function rather than a colour, so each paint asks for the current one and the button
    // keeps no copy that could go stale.
    ColorSwatchButton(std::function<QColor()> color, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(std::move(color))
    {
        setFixedSize(38, 22);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("文字颜色"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor outline = SystemColors::secondaryLabel();
        // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.225.
        outline.setAlphaF(outline.alphaF() * 0.45);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(m_color());
        // The half-unit inset keeps the whole 1-wide outline inside the widget, where it would
        // otherwise be cut at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (hasFocus()) {
            painter.setPen(QPen(SystemColors::accent(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    std::function<QColor()> m_color;
};

} // namespace

// --- the size field's binding -------------------------------------------------------------

QString FontSizeTextBinding::get() const
{
    // Without a model, the size of a default style is shown.
    const double size = m_document ? m_document->markupStyle().fontSize : MarkupStyle().fontSize;
    // std::round rounds halves away from zero.
    return QString::number(qint64(std::round(size)));
}

// Reads the text by C-locale rules whatever the user's locale is: "12.5" gives 12.5, while an
// empty text, "12 " and "1,200" give no value.
std::optional<double> FontSizeTextBinding::parse(const QString& text)
{
    // The locale's parser forgives surrounding white space, which must not count as a number.
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    QLocale posix = QLocale::c();
    posix.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = posix.toDouble(text, &ok);
    if (!ok) {
        // Too large for a double still says "as large as can be".
        if (std::isinf(value))
            return value;
        return std::nullopt;
    }
    // The text "nan" parses successfully, but NaN compares false with both limits, so std::clamp
    // would let it through to the model.
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

void FontSizeTextBinding::set(const QString& text) const
{
    const std::optional<double> value = parse(text);
    // Text that is no number leaves the model's size as it was.
    if (!value)
        return;
    // Numbers out of range are taken at the nearest limit: "-5" gives the minimum, and "1e999",
    // which parses as infinity, gives the maximum.
    const double clamped = std::clamp(*value, TextFormattingPanel::minFontSize, TextFormattingPanel::maxFontSize);
    styleBinding(m_document.data(), &MarkupStyle::fontSize).set(clamped);
}

// --- the panel ----------------------------------------------------------------------------

const QStringList& TextFormattingPanel::fontFamilies()
{
    // The combo box is filled from this list and its index is looked up here again, so both must
    // keep the same order.
    static const QStringList families{QStringLiteral("Helvetica"), QStringLiteral("Arial"),
                                      QStringLiteral("Times New Roman"), QStringLiteral("Courier New"),
                                      QStringLiteral("PingFang SC")};
    return families;
}

const QList<MarkupColor>& TextFormattingPanel::textColors()
{
    // Built once, on the first call. The removal works on a copy, so the full colour list stays
    // untouched and the remaining colours keep their order.
    static const QList<MarkupColor> colors = [] {
        QList<MarkupColor> list = allMarkupColors();
        list.removeAll(MarkupColor::clear);
        return list;
    }();
    return colors;
}

QString TextFormattingPanel::colorName(MarkupColor color)
{
    // There is no default case, so a compiler can warn about an enumerator that lacks a name; a
    // value not listed falls through to the empty string.
    switch (color) {
    case MarkupColor::clear: return QStringLiteral("无颜色");
    case MarkupColor::black: return QStringLiteral("黑色");
    case MarkupColor::white: return QStringLiteral("白色");
    case MarkupColor::red: return QStringLiteral("红色");
    case MarkupColor::orange: return QStringLiteral("橙色");
    case MarkupColor::yellow: return QStringLiteral("黄色");
    case MarkupColor::green: return QStringLiteral("绿色");
    case MarkupColor::blue: return QStringLiteral("蓝色");
    case MarkupColor::purple: return QStringLiteral("紫色");
    }
    return {};
}

// The controls are built first, and only then are the event filters installed, the model followed
// and refresh() called. The filter loop finds only children that already exist, and refresh() uses
// the controls without null checks, so a new control belongs before those steps.
TextFormattingPanel::TextFormattingPanel(DocumentModel* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_refresh(this, [this] { refresh(); })
{
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(8);

    // Family and colour.
    auto* first = new QHBoxLayout;
    m_family = new QComboBox(this);
    m_family->setFixedWidth(260);
    m_family->addItems(fontFamilies());
    m_family->setAccessibleName(QStringLiteral("字体"));
    // activated is emitted for a user's choice only, not when refresh() sets the index.
    connect(m_family, &QComboBox::activated, this, [this](int index) {
        styleBinding(m_document.data(), &MarkupStyle::fontFamily).set(fontFamilies().value(index));
    });
    first->addWidget(m_family);
    m_colorButton = new ColorSwatchButton(
        [this] { return platformColor(m_document ? m_document->markupStyle().strokeColor : MarkupStyle().strokeColor); },
        this);
    m_colorMenu = new QMenu(this);
    for (MarkupColor color : textColors()) {
        const QIcon swatch = paintedIcon(QSize(12, 12), [color](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(SystemColors::secondaryLabel(), 1));
            painter.setBrush(platformColor(color));
            // An 11×11 square offset by 0.5 leaves room for half the pen on each side, so the
            // outline just fills the 12×12 icon.
            painter.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
        });
        m_colorMenu->addAction(swatch, colorName(color), this, [this, color] {
            // A custom colour can exist beside the named one, so picking a name must clear it as
            // well; both changes go into a single edit.
            editMarkupStyle(m_document.data(), [color](MarkupStyle& style) {
                style.strokeColor = color;
                style.customStrokeColor.reset();
            });
        });
    }
    // popup() returns at once, so no nested event loop runs inside this handler.
    connect(m_colorButton, &QAbstractButton::clicked, this,
            [this] { m_colorMenu->popup(m_colorButton->mapToGlobal(QPoint(0, m_colorButton->height()))); });
    first->addWidget(m_colorButton);
    first->addStretch();
    stack->addLayout(first);

    // Size and the three format toggles.
    auto* second = new QHBoxLayout;
    auto* sizeGroup = new FilledGroup(6, this);
    sizeGroup->setFixedHeight(28);
    auto* sizeRow = new QHBoxLayout(sizeGroup);
    sizeRow->setContentsMargins(0, 0, 6, 0);
    sizeRow->setSpacing(4);
    m_sizeField = new QLineEdit(sizeGroup);
    m_sizeField->setFixedWidth(72);
    m_sizeField->setAlignment(Qt::AlignCenter);
    m_sizeField->setFrame(false);
    m_sizeField->setAccessibleName(QStringLiteral("字号"));
    // The size is taken when the field is confirmed or left, or another control of the panel is
    // used, so typing "36" never sets 8 on the way.
    connect(m_sizeField, &QLineEdit::editingFinished, this, &TextFormattingPanel::commitFontSize);
    sizeRow->addWidget(m_sizeField);
    auto* unit = new QLabel(QStringLiteral("点"), sizeGroup);
    QPalette unitPalette = unit->palette();
    unitPalette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    unit->setPalette(unitPalette);
    sizeRow->addWidget(unit);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    // Two buttons of 13 plus a margin of 1 above and below fill the group's height of 28 exactly.
    stepper->setContentsMargins(0, 1, 0, 1);
    m_stepUp = new QToolButton(sizeGroup);
    m_stepUp->setArrowType(Qt::UpArrow);
    m_stepUp->setAutoRaise(true);
    // Holding the arrow down emits clicked repeatedly, and each repeat is a full step written to
    // the model.
    m_stepUp->setAutoRepeat(true);
    m_stepUp->setFixedSize(16, 13);
    m_stepUp->setAccessibleName(QStringLiteral("增大字号"));
    m_stepDown = new QToolButton(sizeGroup);
    m_stepDown->setArrowType(Qt::DownArrow);
    m_stepDown->setAutoRaise(true);
    m_stepDown->setAutoRepeat(true);
    m_stepDown->setFixedSize(16, 13);
    m_stepDown->setAccessibleName(QStringLiteral("减小字号"));
    connect(m_stepUp, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_stepDown, &QToolButton::clicked, this, [this] { step(-1); });
    stepper->addWidget(m_stepUp);
    stepper->addWidget(m_stepDown);
    sizeRow->addLayout(stepper);
    second->addWidget(sizeGroup);

    QFont toggleFont = font();
    toggleFont.setPixelSize(13);
    QFont bold = toggleFont;
    bold.setBold(true);
    QFont italic = toggleFont;
    italic.setItalic(true);
    QFont underlined = toggleFont;
    underlined.setUnderline(true);
    second->addWidget(m_bold = formatToggle(QStringLiteral("B"), &MarkupStyle::isBold, bold));
    second->addWidget(m_italic = formatToggle(QStringLiteral("I"), &MarkupStyle::isItalic, italic));
    second->addWidget(m_underline = formatToggle(QStringLiteral("U"), &MarkupStyle::isUnderlined, underlined));
    m_bold->setAccessibleName(QStringLiteral("粗体"));
    m_italic->setAccessibleName(QStringLiteral("斜体"));
    m_underline->setAccessibleName(QStringLiteral("下划线"));
    second->addStretch();
    stack->addLayout(second);

    // Alignments.
    auto* alignmentGroup = new FilledGroup(7, this);
    auto* alignments = new QHBoxLayout(alignmentGroup);
    alignments->setContentsMargins(2, 2, 2, 2);
    alignments->setSpacing(0);
    // The number is both the style value the button writes and its place in m_alignments, which
    // refresh() compares with the style. The buttons must therefore be created in the order 0 to
    // 3.
    alignments->addWidget(alignmentButton(0, QStringLiteral("text.alignleft"), QStringLiteral("左对齐")));
    alignments->addWidget(alignmentButton(1, QStringLiteral("text.aligncenter"), QStringLiteral("居中")));
    alignments->addWidget(alignmentButton(2, QStringLiteral("text.alignright"), QStringLiteral("右对齐")));
    alignments->addWidget(alignmentButton(3, QStringLiteral("text.justify"), QStringLiteral("两端对齐")));
    // Centring also keeps the group at its own width, 4 × 78 plus two margins of 2, or 316,
    // instead of stretching it across the panel.
    stack->addWidget(alignmentGroup, 0, Qt::AlignHCenter);

    // The toggles and the stepper take no focus, so the field is not left when they are clicked.
    for (QWidget* control : findChildren<QWidget*>())
        if (control != m_sizeField)
            control->installEventFilter(this);

    if (document)
        m_refresh.follow(document, &DocumentModel::markupStyleChanged);
    refresh();
}

TextFormattingPanel::~TextFormattingPanel()
{
    // The controls outlive this part of the panel: the field, losing its focus as QWidget takes
    // it down, would finish its editing into a panel that is gone.
    for (QObject* control : findChildren<QObject*>()) {
        // These two calls cut the ways a child can still reach commitFontSize(): the field's
        // editingFinished signal and the mouse press filter.
        control->disconnect(this);
        control->removeEventFilter(this);
    }
    // The pointer is null when the model was destroyed first, and then there is nothing left to
    // disconnect.
    if (m_document)
        m_document->disconnect(this);
}

// Several triggers can follow one another for a single edit, such as a press on a control and then
// the panel hiding. The modified flag makes the later ones return early.
void TextFormattingPanel::commitFontSize()
{
    // Unedited text is the rounded size: taking it would turn 12.6 into 13.
    if (!m_sizeField->isModified())
        return;
    const FontSizeTextBinding size(m_document.data());
    size.set(m_sizeField->text());
    // Reads the size back from the model, so rejected text such as "abc" gives way to the current
    // size and a clamped number shows its limit. setText() also clears the modified flag, which
    // marks the edit as taken.
    m_sizeField->setText(size.get());
}

// The filter runs before the pressed control sees the event. With "36" typed and the up arrow
// pressed, 36 is stored first and the step starts from it. The press is passed on to the base
// class, not consumed here, so the control still reacts.
bool TextFormattingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        commitFontSize();
    return QWidget::eventFilter(watched, event);
}

void TextFormattingPanel::hideEvent(QHideEvent* event)
{
    // Hiding the panel keeps a pending size instead of dropping it.
    commitFontSize();
    QWidget::hideEvent(event);
}

// The member pointer lets one handler serve all three flags. A click reads the flag from the model
// at that moment and writes its opposite; the button's own look waits for refresh().
PanelToggleButton* TextFormattingPanel::formatToggle(const QString& title, bool MarkupStyle::*field, const QFont& font)
{
    auto* toggle = new PanelToggleButton(PanelToggleButton::formatBox, this);
    toggle->setLabel(title, font);
    connect(toggle, &QAbstractButton::clicked, this, [this, field] {
        const StyleBinding<bool> binding = styleBinding(m_document.data(), field);
        binding.set(!binding.get());
    });
    return toggle;
}

PanelToggleButton* TextFormattingPanel::alignmentButton(int alignment, const QString& systemImage, const QString& name)
{
    auto* button = new PanelToggleButton(PanelToggleButton::alignmentBox, this);
    button->setSymbol(systemImage);
    button->setAccessibleName(name);
    // Clicking the alignment that is already on writes the same number again, so a click cannot
    // leave the group with none chosen.
    connect(button, &QAbstractButton::clicked, this,
            [this, alignment] { styleBinding(m_document.data(), &MarkupStyle::textAlignment).set(alignment); });
    m_alignments << button;
    return button;
}

// Steps from the model's exact size, not from the rounded text: between the limits, 12.6 becomes
// 13.6 while the field goes from 13 to 14.
void TextFormattingPanel::step(double by)
{
    const StyleBinding<double> size = styleBinding(m_document.data(), &MarkupStyle::fontSize);
    // A step that would pass a limit ends on it, so the last one may be shorter than 1.
    size.set(std::clamp(size.get() + by, minFontSize, maxFontSize));
}

void TextFormattingPanel::refresh()
{
    // Once the model is gone, the controls keep what they last showed.
    if (!m_document)
        return;
    const MarkupStyle& style = m_document->markupStyle();
    {
        const QSignalBlocker quiet(m_family);
        // A family from elsewhere (a pasted item) selects no entry.
        m_family->setCurrentIndex(fontFamilies().indexOf(style.fontFamily));
    }
    // Text being typed survives a style change from elsewhere: with "36" half entered, a new
    // colour does not reset the field. A focused field without edits still follows the model.
    if (!m_sizeField->hasFocus() || !m_sizeField->isModified())
        m_sizeField->setText(FontSizeTextBinding(m_document.data()).get());
    // Uses the exact size, so an arrow stays enabled while even a fraction of a step is left
    // before the limit.
    m_stepUp->setEnabled(style.fontSize < maxFontSize);
    m_stepDown->setEnabled(style.fontSize > minFontSize);
    m_bold->setOn(style.isBold);
    m_italic->setOn(style.isItalic);
    m_underline->setOn(style.isUnderlined);
    // A stored alignment outside 0 to 3 matches no index and turns all the buttons off.
    for (int i = 0; i < m_alignments.size(); ++i)
        m_alignments[i]->setOn(style.textAlignment == i);
    // The swatch is not told that the colour changed; only a repaint makes it ask again.
    m_colorButton->update();
}

} // namespace quillet
