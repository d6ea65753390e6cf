// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 键盘快捷键: every key of the menus with what it does, then the keys the viewers take without a
// menu item. Built when asked, so it lists the menus as they are; shown without waiting and
// deleted when closed.

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QTreeWidget;

namespace quillet {

class KeyboardShortcutsDialog : public QDialog {
    Q_OBJECT

public:
    struct Entry {
        QString command;
        QString keys;
    };
    // The menu items with keys, in menu order, then the viewers' own keys.
    static QList<Entry> entries(const QList<QAction*>& menuItems);

    static KeyboardShortcutsDialog* present(QWidget* window, const QList<QAction*>& menuItems);

    QTreeWidget* list() const { return m_list; }

private:
    KeyboardShortcutsDialog(QWidget* window, const QList<Entry>& entries);

    QTreeWidget* m_list = nullptr;
};

} // namespace quillet
