// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Full screen and the slideshow of one viewer window. Full screen shows the viewer alone on the
// whole screen: no menu bar, toolbar, markup row or sidebar; Escape leaves it, and the pointer
// and the slideshow's overlay hide after a moment of stillness. The slideshow goes full screen
// and steps through the window's files (after the last, the first again) at an interval that +
// and - change while it runs. One per window, a child of it, made with its bridge; main thread.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QLabel;

namespace quillet {

class ContentView;
class DocumentModel;
class ViewerWindow;

class FullScreenPresentation : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultSlideSeconds = 5;
    static constexpr int shortestSlideSeconds = 1;
    static constexpr int longestSlideSeconds = 60;
    // How long the pointer and the overlay stay after the last move.
    static constexpr int stillnessMs = 2000;

    // The window's presentation, made on first use.
    static FullScreenPresentation* of(ViewerWindow* window);
    ~FullScreenPresentation() override;

    bool isActive() const { return m_active; }
    void enter();
    void leave();
    void toggle();

    bool isSlideshowRunning() const { return m_slides.isActive(); }
    // Starts in full screen; ending it leaves full screen unless that was on before.
    void startSlideshow();
    void stopSlideshow();
    void toggleSlideshow();
    std::chrono::milliseconds slideInterval() const { return std::chrono::milliseconds(m_slides.interval()); }
    void setSlideInterval(std::chrono::milliseconds interval);

    QLabel* overlay() const { return m_overlay; }
    bool isPointerHidden() const { return m_pointerHidden; }
    void setStillness(std::chrono::milliseconds stillness) { m_stillness.setInterval(stillness); }

Q_SIGNALS:
    // Full screen or the slideshow began or ended.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FullScreenPresentation(ViewerWindow* window);

    ContentView* content() const;
    DocumentModel* document() const;
    void setPresenting(bool presenting);
    void nextSlide();
    void changeSlideInterval(int seconds);
    void showPointerAndOverlay();
    void hideWhenStill();
    void placeOverlay();

    QPointer<ViewerWindow> m_window;
    // The window as an object, to know its events by: while it is taken down, it may no longer
    // be looked at as a ViewerWindow.
    const QObject* m_windowObject;
    bool m_active = false;
    bool m_wasMaximized = false;
    bool m_menuBarWasVisible = true;
    bool m_slideshowEnteredFullScreen = false;
    bool m_changingState = false;
    QTimer m_slides;
    QTimer m_stillness;
    QLabel* m_overlay = nullptr;
    bool m_pointerHidden = false;
};

} // namespace quillet
