// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One control of the markup strip: a bezel-less button showing a symbol (or a painted face, or a
// short text), optionally followed by a small chevron. A highlighted control draws its symbol in
// the accent colour on a rounded accent backing of the given opacity. Main thread.

#include <QAbstractButton>
#include <QIcon>

namespace quillet {

class MarkupStripButton : public QAbstractButton {
    Q_OBJECT

public:
    // The chevron of the drop-down menus sits 3 points after the face, that of the popover
    // buttons 2 points.
    enum class Chevron { none, menu, popover };

    MarkupStripButton(QSize size, QWidget* parent = nullptr);

    void setSymbol(const QString& name, qreal pointSize = 15);
    QString symbol() const { return m_symbol; }
    // A face drawn by its owner (the colour and line style icons), shown at its own size.
    void setFace(const QIcon& face, QSize size);
    QIcon face() const { return m_face; }
    void setLabel(const QString& text, const QFont& font);
    void setChevron(Chevron chevron);
    Chevron chevron() const { return m_chevron; }

    void setHighlighted(bool highlighted, double backingOpacity);
    bool isHighlighted() const { return m_highlighted; }
    double backingOpacity() const { return m_backingOpacity; }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_size;
    QString m_symbol;
    QIcon m_face;
    QSize m_faceSize;
    QString m_label;
    QFont m_labelFont;
    Chevron m_chevron = Chevron::none;
    QIcon m_chevronIcon;
    bool m_highlighted = false;
    double m_backingOpacity = 0;
};

} // namespace quillet
