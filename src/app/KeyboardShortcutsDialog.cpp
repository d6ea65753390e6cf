// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyboardShortcutsDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillet {

namespace {
// Shows a two-column list of commands and their keys. entries() makes the rows as plain text,
// first from the actions it is given and then from a fixed set, and present() passes them to the
// constructor, which fills the tree once. Nothing ties the rows to the actions afterwards, so an
// open dialog does not follow later changes.
QString keysText(const QList<QKeySequence>& keys)
{
    QStringList written;
    for (const QKeySequence& key : keys)
        written.append(key.toString(QKeySequence::NativeText));
    return written.join(QStringLiteral("、"));
}

// The title as a menu shows it: without the mnemonic marks.
QString commandText(const QAction* action)
{
    QString text = action->text();
    // "&&" stands for a real ampersand, so it is parked as \x01 while the single marks are
    // removed: "A && B" ends as "A & B", and "文件(&F)" as "文件(F)".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}
} // namespace

QList<KeyboardShortcutsDialog::Entry> KeyboardShortcutsDialog::entries(const QList<QAction*>& menuItems)
{
    QList<Entry> listed;
    // Separators and submenu titles without keys drop out here too.
    for (const QAction* action : menuItems)
        if (!action->shortcuts().isEmpty())
            listed.append({commandText(action), keysText(action->shortcuts())});
    // The keys the viewers handle themselves.
    const auto keys = [](std::initializer_list<QKeySequence> sequences) { return keysText(QList<QKeySequence>(sequences)); };
    // These rows are typed in, not read from the viewers' key handling, so a key changed there has
    // to be changed here as well.
    listed.append({QStringLiteral("下一张图片"), keys({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_PageDown)})});
    listed.append({QStringLiteral("上一张图片"),
                   keys({QKeySequence(Qt::SHIFT | Qt::Key_Space), QKeySequence(Qt::Key_PageUp)})});
    listed.append({QStringLiteral("将图片移到废纸篓"), keys({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)})});
    listed.append({QStringLiteral("PDF 的下一页 / 上一页"),
                   keys({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::SHIFT | Qt::Key_Space),
                         QKeySequence(Qt::Key_PageUp)})});
    listed.append({QStringLiteral("PDF 的第一页 / 最后一页"), keys({QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_End)})});
    listed.append({QStringLiteral("退出全屏或幻灯片放映"), keys({QKeySequence(Qt::Key_Escape)})});
    listed.append({QStringLiteral("幻灯片放映间隔加长 / 缩短"), keys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Minus)})});
    listed.append({QStringLiteral("打开菜单栏"), keys({QKeySequence(Qt::Key_F10)})});
    return listed;
}

KeyboardShortcutsDialog* KeyboardShortcutsDialog::present(QWidget* window, const QList<QAction*>& menuItems)
{
    // Every call makes a new dialog, so two can be open at once. The returned pointer dangles once
    // closing has deleted the dialog.
    auto* dialog = new KeyboardShortcutsDialog(window, entries(menuItems));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

// CustomizeWindowHint switches the default decorations off, which leaves the title and the close
// button asked for here.
KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* window, const QList<Entry>& entries)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("键盘快捷键"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("命令"), QStringLiteral("快捷键")});
    m_list->setRootIsDecorated(false);
    m_list->setAccessibleName(windowTitle());
    // An item constructed with the tree as its parent appends itself and belongs to the tree, so
    // the pointer is not kept.
    for (const Entry& entry : entries)
        new QTreeWidgetItem(m_list, {entry.command, entry.keys});
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // The Close button has the reject role, so a click on it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(520, 560);
}

} // namespace quillet
