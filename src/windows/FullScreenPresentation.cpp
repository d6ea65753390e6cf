// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/FullScreenPresentation.h"

#include "model/DocumentModel.h"
#include "views/ContentView.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"
#include "windows/ViewerWindowRoot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <algorithm>
#include <utility>

namespace quillet {

namespace {
// From the bottom edge of the screen to the overlay.
constexpr int overlayMargin = 48;

// The application-wide filter meets objects of other windows and objects that are no widgets; the
// cast and window() sort both out.
bool belongsTo(const QObject* object, const QWidget* window)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == window;
}
} // namespace

// The window's child list serves as the registry: a second call finds the child the first one
// made. A null window gives null.
FullScreenPresentation* FullScreenPresentation::of(ViewerWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* made = window->findChild<FullScreenPresentation*>(QString(), Qt::FindDirectChildrenOnly))
        return made;
    return new FullScreenPresentation(window);
}

FullScreenPresentation::FullScreenPresentation(ViewerWindow* window)
    : QObject(window)
    , m_window(window)
    , m_windowObject(window)
{
    m_slides.setInterval(std::chrono::seconds(defaultSlideSeconds));
    connect(&m_slides, &QTimer::timeout, this, &FullScreenPresentation::nextSlide);
    m_stillness.setSingleShot(true);
    m_stillness.setInterval(stillnessMs);
    connect(&m_stillness, &QTimer::timeout, this, &FullScreenPresentation::hideWhenStill);
    // The window watches its own state: the window manager may end full screen by itself.
    window->installEventFilter(this);
    // Connected once, to the content view present at construction, so the central widget must be
    // in place before the first of() for double clicks to toggle full screen.
    if (ContentView* view = content())
        connect(view, &ContentView::viewingDoubleClicked, this, &FullScreenPresentation::toggle);
}

FullScreenPresentation::~FullScreenPresentation()
{
    // Override cursors form a stack shared by the whole application; a blank one left on it would
    // outlive this window.
    if (m_pointerHidden)
        QApplication::restoreOverrideCursor();
}

ContentView* FullScreenPresentation::content() const
{
    auto* root = m_window ? qobject_cast<ViewerWindowRoot*>(m_window->centralWidget()) : nullptr;
    return root ? root->content() : nullptr;
}

DocumentModel* FullScreenPresentation::document() const
{
    ContentView* view = content();
    return view ? view->document() : nullptr;
}

void FullScreenPresentation::enter()
{
    if (m_active || !m_window)
        return;
    m_active = true;
    // showFullScreen() clears the maximized state, so it is read first for leave() to restore.
    m_wasMaximized = m_window->isMaximized();
    setPresenting(true);
    // Changing the state can deliver WindowStateChange before the call returns; the flag keeps
    // eventFilter() from taking that for the window manager ending full screen.
    m_changingState = true;
    m_window->showFullScreen();
    m_changingState = false;
    // Every event of the window's widgets: the pointer moves over the viewer, not the window.
    qApp->installEventFilter(this);
    m_stillness.start();
    Q_EMIT changed();
}

void FullScreenPresentation::leave()
{
    if (!m_active)
        return;
    // The order matters to showPointerAndOverlay() below: with m_active false it does not restart
    // the stillness timer, and with the slides stopped it does not bring the overlay back.
    m_active = false;
    m_slides.stop();
    m_slideshowEnteredFullScreen = false;
    qApp->removeEventFilter(this);
    m_stillness.stop();
    showPointerAndOverlay();
    if (m_overlay)
        m_overlay->hide();
    if (m_window) {
        setPresenting(false);
        m_changingState = true;
        if (m_wasMaximized)
            m_window->showMaximized();
        else
            m_window->showNormal();
        m_changingState = false;
    }
    Q_EMIT changed();
}

void FullScreenPresentation::toggle()
{
    if (m_active)
        leave();
    else
        enter();
}

void FullScreenPresentation::setPresenting(bool presenting)
{
    if (QWidget* menus = m_window->menuWidget()) {
        // Remembered on the way in, so a menu bar that was already hidden stays hidden after full
        // screen ends.
        if (presenting)
            m_menuBarWasVisible = menus->isVisible();
        menus->setVisible(!presenting && m_menuBarWasVisible);
    }
    if (NativeToolbarController* toolbar = NativeToolbarRegistry::shared().controller(m_window))
        toolbar->setPresenting(presenting);
    if (ContentView* view = content())
        view->setViewerAlone(presenting);
}

void FullScreenPresentation::startSlideshow()
{
    if (m_slides.isActive())
        return;
    // Read before enter(), which sets m_active. If full screen was already on, this is false and
    // stopSlideshow() stays in it.
    m_slideshowEnteredFullScreen = !m_active;
    enter();
    m_slides.start();
    showPointerAndOverlay();
    Q_EMIT changed();
}

void FullScreenPresentation::stopSlideshow()
{
    if (!m_slides.isActive())
        return;
    m_slides.stop();
    if (m_overlay)
        m_overlay->hide();
    // leave() emits changed() itself, so the signal goes out once on either branch.
    if (std::exchange(m_slideshowEnteredFullScreen, false))
        leave();
    else
        Q_EMIT changed();
}

void FullScreenPresentation::toggleSlideshow()
{
    if (m_slides.isActive())
        stopSlideshow();
    else
        startSlideshow();
}

void FullScreenPresentation::setSlideInterval(std::chrono::milliseconds interval)
{
    // Qt restarts a running timer when its interval changes, so the current slide gets the full
    // new time from here.
    m_slides.setInterval(interval);
    if (m_slides.isActive())
        showPointerAndOverlay();
}

void FullScreenPresentation::changeSlideInterval(int seconds)
{
    // The interval may have been set in milliseconds, so it is rounded first: 2600 ms counts as 3
    // s and one step up gives 4 s. At 60 s a further step up stays at 60.
    const int now = int(std::chrono::round<std::chrono::seconds>(slideInterval()).count());
    const int next = std::clamp(now + seconds, shortestSlideSeconds, longestSlideSeconds);
    setSlideInterval(std::chrono::seconds(next));
}

void FullScreenPresentation::nextSlide()
{
    DocumentModel* model = document();
    if (!model || model->openFiles().size() < 2)
        return;
    const QList<OpenFile>& files = model->openFiles();
    qsizetype index = 0;
    for (qsizetype i = 0; i < files.size(); ++i)
        if (files[i].id == model->selectedID())
            index = i;
    // The remainder wraps around: with three files and the last selected, (2 + 1) % 3 is 0, the
    // first.
    model->setSelectedID(files[(index + 1) % files.size()].id);
}

void FullScreenPresentation::showPointerAndOverlay()
{
    // Restores the cursor only if hideWhenStill() replaced it, so the two calls stay paired
    // however often the mouse moves.
    if (std::exchange(m_pointerHidden, false))
        QApplication::restoreOverrideCursor();
    if (m_slides.isActive() && m_window) {
        if (!m_overlay) {
            m_overlay = new QLabel(m_window);
            m_overlay->setObjectName(QStringLiteral("Quillet.slideshowOverlay"));
            m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_overlay->setStyleSheet(QStringLiteral(
                "QLabel { background: rgba(0, 0, 0, 170); color: white; border-radius: 8px; padding: 8px 16px; }"));
        }
        const int seconds = int(std::chrono::round<std::chrono::seconds>(slideInterval()).count());
        m_overlay->setText(QStringLiteral("幻灯片放映：每 %1 秒换一张（按 + 或 - 调整间隔，按 Esc 结束）").arg(seconds));
        m_overlay->setAccessibleName(m_overlay->text());
        // placeOverlay() centres by the label's current size, so the label has to fit its new text
        // first.
        m_overlay->adjustSize();
        placeOverlay();
        m_overlay->show();
        m_overlay->raise();
    }
    if (m_active)
        m_stillness.start();
}

void FullScreenPresentation::hideWhenStill()
{
    // The pointer is the application's: over a question in front, it stays.
    if (!m_active || QApplication::activeWindow() != m_window)
        return;
    if (m_overlay)
        m_overlay->hide();
    if (!m_pointerHidden) {
        m_pointerHidden = true;
        QApplication::setOverrideCursor(Qt::BlankCursor);
    }
}

void FullScreenPresentation::placeOverlay()
{
    if (!m_overlay || !m_window)
        return;
    // In a 1920 by 1080 window, a 400 by 40 overlay lands at x (1920 - 400) / 2 = 760 and y 1080 -
    // 40 - 48 = 992.
    const QSize size = m_overlay->size();
    m_overlay->move((m_window->width() - size.width()) / 2, m_window->height() - size.height() - overlayMargin);
}

// Installed on the window throughout and on the application during full screen, so the window's
// own events then pass here twice; a second leave() returns at once. Pointer events go on to their
// widget, while the keys handled here are consumed.
bool FullScreenPresentation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_windowObject) {
        if (event->type() == QEvent::WindowStateChange && m_active && !m_changingState && !m_window->isFullScreen())
            leave();
        else if (event->type() == QEvent::WindowDeactivate && m_active)
            showPointerAndOverlay();
        else if (event->type() == QEvent::Resize)
            placeOverlay();
        return false;
    }
    if (!m_active || !belongsTo(watched, m_window))
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        showPointerAndOverlay();
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Typing + can need Shift, and keypad keys carry a modifier of their own, so both are
        // ignored. With Ctrl, Alt or Meta held, the key is left to others.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers != Qt::NoModifier)
            return false;
        if (key->key() == Qt::Key_Escape) {
            leave();
            return true;
        }
        if (m_slides.isActive() && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Equal)) {
            changeSlideInterval(1);
            return true;
        }
        if (m_slides.isActive() && (key->key() == Qt::Key_Minus || key->key() == Qt::Key_Underscore)) {
            changeSlideInterval(-1);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace quillet
