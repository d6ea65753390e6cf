// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DialogWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

namespace quillet::DialogWindow {

namespace {

bool isWideScript(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

bool holdsTogether(QChar c)
{
    return !c.isSpace() && !c.isPunct() && !c.isSymbol();
}

} // namespace

QString titleFor(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    if (top && !top->windowFilePath().isEmpty())
        return QFileInfo(top->windowFilePath()).fileName();
    return QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Quillet") : QCoreApplication::applicationName();
}

void dress(QWidget* dialog, QWidget* window)
{
    if (!dialog)
        return;
    // Qt::Dialog with a parent is transient for it; the hints leave minimising and maximising out.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(titleFor(window));
}

QString wrappedAtPunctuation(const QString& text)
{
    // The word joiner forbids a break on either side of it and is not drawn.
    constexpr QChar joiner(0x2060);
    QString result;
    result.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        result.append(c);
        if (i + 1 >= text.size())
            continue;
        const QChar next = text.at(i + 1);
        if (holdsTogether(c) && holdsTogether(next) && (isWideScript(c) || isWideScript(next)))
            result.append(joiner);
    }
    return result;
}

} // namespace quillet::DialogWindow
