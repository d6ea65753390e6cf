// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The square toggle look of the style panels (dash styles, arrow ends and shadow, alignments,
// bold/italic/underline): a symbol or a short text centred in a fixed box, white on an accent
// rounded rectangle when on, in the text colour on clear when off. The whole box is clickable;
// the owner sets whether it is on. Main thread.

#include <QAbstractButton>
#include <QIcon>

namespace quillet {

class PanelToggleButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize squareBox{28, 24};
    static constexpr QSize alignmentBox{78, 28};
    static constexpr QSize formatBox{38, 28};

    PanelToggleButton(QSize box, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    QString symbol() const { return m_symbol; }
    void setLabel(const QString& text, const QFont& font);

    void setOn(bool on);
    bool isOn() const { return m_on; }

    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_box;
    QString m_symbol;
    QIcon m_icon;
    QFont m_labelFont;
    bool m_on = false;
};

} // namespace quillet
