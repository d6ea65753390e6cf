#include "windows/ViewerWindow.h"

#include <QCloseEvent>

namespace quillet {

ViewerWindow::ViewerWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillet"));
    setMinimumSize(560, 240);
}

void ViewerWindow::closeWithoutAsking()
{
    m_closingWithoutAsking = true;
    close();
    m_closingWithoutAsking = false;
}

bool ViewerWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT becameKey();
    return QMainWindow::event(event);
}

void ViewerWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingWithoutAsking && closeRequestHandler && !closeRequestHandler()) {
        event->ignore();
        return;
    }
    Q_EMIT aboutToClose();
    event->accept();
}

} // namespace quillet
