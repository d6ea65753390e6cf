// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line label that shortens its text with an ellipsis where it does not fit (in the middle
// or at the end), keeping the whole text as its tooltip. Main thread only.

#include <QLabel>

namespace quillet {

class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
};

} // namespace quillet
