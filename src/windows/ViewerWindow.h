#pragma once
// A viewer window: a QMainWindow around one window content. It announces when it becomes the
// active (key) window and when it is about to close, so the coordinator can track it.

#include <QMainWindow>
#include <functional>

namespace quillet {

class ViewerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ViewerWindow(QWidget* parent = nullptr);

    // Decides whether a close request may go ahead; the close guard installs one.
    std::function<bool()> closeRequestHandler;
    // Closes without asking the handler (after the user has answered).
    void closeWithoutAsking();

Q_SIGNALS:
    void becameKey();
    void aboutToClose();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closingWithoutAsking = false;
};

} // namespace quillet
