// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text format popover's content: font family and text colour, the font size (a field, the
// unit "点" and a stepper), bold, italic and underline, and the four alignments. Every change
// writes the model's style and pushes it to the canvas; the panel follows the model while open.
// Main thread.

#include "markup/MarkupColor.h"
#include "model/DocumentModel.h"
#include "platform/CoalescedRefresh.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace quillet {

class PanelToggleButton;

// The size field's text: the font size rounded to a whole number, and back.
class FontSizeTextBinding {
public:
    explicit FontSizeTextBinding(DocumentModel* document)
        : m_document(document)
    {
    }

    QString get() const;
    // Text that is not entirely a decimal number is ignored; a number is clamped to 8…144.
    void set(const QString& text) const;
    static std::optional<double> parse(const QString& text);

private:
    QPointer<DocumentModel> m_document;
};

class TextFormattingPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 360;
    static constexpr double minFontSize = 8;
    static constexpr double maxFontSize = 144;
    static const QStringList& fontFamilies();
    // Every named colour but clear, in declaration order, with its name.
    static const QList<MarkupColor>& textColors();
    static QString colorName(MarkupColor color);

    explicit TextFormattingPanel(DocumentModel* document, QWidget* parent = nullptr);
    ~TextFormattingPanel() override;

    QComboBox* familyPicker() const { return m_family; }
    QAbstractButton* colorButton() const { return m_colorButton; }
    QMenu* colorMenu() const { return m_colorMenu; }
    QLineEdit* fontSizeField() const { return m_sizeField; }
    QToolButton* stepUpButton() const { return m_stepUp; }
    QToolButton* stepDownButton() const { return m_stepDown; }
    PanelToggleButton* boldToggle() const { return m_bold; }
    PanelToggleButton* italicToggle() const { return m_italic; }
    PanelToggleButton* underlineToggle() const { return m_underline; }
    // Left, centre, right, justified.
    const QList<PanelToggleButton*>& alignmentButtons() const { return m_alignments; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Takes a size typed into the field and not yet taken.
    void commitFontSize();
    PanelToggleButton* formatToggle(const QString& title, bool MarkupStyle::*field, const QFont& font);
    PanelToggleButton* alignmentButton(int alignment, const QString& systemImage, const QString& name);
    void step(double by);
    void refresh();

    QPointer<DocumentModel> m_document;
    CoalescedRefresh m_refresh;
    QComboBox* m_family = nullptr;
    QAbstractButton* m_colorButton = nullptr;
    QMenu* m_colorMenu = nullptr;
    QLineEdit* m_sizeField = nullptr;
    QToolButton* m_stepUp = nullptr;
    QToolButton* m_stepDown = nullptr;
    PanelToggleButton* m_bold = nullptr;
    PanelToggleButton* m_italic = nullptr;
    PanelToggleButton* m_underline = nullptr;
    QList<PanelToggleButton*> m_alignments;
};

} // namespace quillet
