// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image description popover's content: a multi-line editor for a draft of the description,
// outlined in the accent colour while it has the focus, with "取消" (Escape) and "完成"
// (Return; Shift+Return is a new line in the editor). The panel only edits the draft; its owner decides
// what cancelling and finishing do. Main thread.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace quillet {

class ImageDescriptionPanel : public QWidget {
    Q_OBJECT

public:
    explicit ImageDescriptionPanel(const QString& draft, QWidget* parent = nullptr);

    QString draft() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }
    bool isEditorFocused() const { return m_editorFocused; }

Q_SIGNALS:
    void draftChanged(const QString& draft);
    void cancelRequested();
    void doneRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_done = nullptr;
    bool m_editorFocused = false;
};

} // namespace quillet
