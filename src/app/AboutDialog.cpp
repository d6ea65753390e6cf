// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDialog.h"

#include "app/ApplicationIcon.h"
#include "app/Version.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

// Builds a fixed-width window with one centred column (icon, name and version, description,
// licence) above a close button. The constructor is private, so present() is the way to get one.
// The name and licence labels carry object names by which they can be looked up.
QString AboutDialog::licenceText()
{
    return QStringLiteral("Quillet 是自由软件：您可以按照自由软件基金会发布的 GNU 通用公共许可证第 3 版，"
                          "或（由您选择）任何更新的版本（GPL-3.0-or-later），重新发布和修改它。"
                          "发布 Quillet 是希望它有用，但不提供任何担保。");
}

// Each call makes another dialog, even while one is open. The pointer returned dangles once the
// user closes the dialog, so hold it in a QPointer if it is kept.
AboutDialog* AboutDialog::present(QWidget* window)
{
    auto* dialog = new AboutDialog(window);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

// CustomizeWindowHint drops the default title bar hints, leaving just the title and the close
// button asked for here.
AboutDialog::AboutDialog(QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于 Quillet"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("Quillet " QUILLET_VERSION), this);
    QFont bigger = name->font();
    // A 10 pt default font gives a 14 pt name.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setWeight(QFont::DemiBold);
    name->setFont(bigger);
    name->setAlignment(Qt::AlignCenter);
    name->setObjectName(QStringLiteral("Quillet.about.version"));
    auto* what = new QLabel(QStringLiteral("PDF 与图片查看器和轻量编辑器"), this);
    what->setAlignment(Qt::AlignCenter);
    auto* licence = new QLabel(licenceText(), this);
    licence->setObjectName(QStringLiteral("Quillet.about.licence"));
    licence->setWordWrap(true);
    licence->setAlignment(Qt::AlignCenter);
    licence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // Close has the reject role, so clicking it emits rejected; close() then triggers
    // WA_DeleteOnClose.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name), static_cast<QWidget*>(what),
                          static_cast<QWidget*>(licence)})
        layout->addWidget(part);
    layout->addWidget(buttons);
    setFixedWidth(420);
}

} // namespace quillet
