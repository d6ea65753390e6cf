// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A viewer window: a QMainWindow around one window content. It announces when it becomes the
// active (key) window and when it is about to close, so the coordinator can track it. It is the
// host of the model it shows: that model's questions and sheets stand over it, and files its
// panels open elsewhere go to the coordinator.

#include "model/DocumentHost.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

namespace quillet {

class DocumentModel;

class ViewerWindow : public QMainWindow, public DocumentHost {
    Q_OBJECT

public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Makes this window the host of `model`, which it shows for the rest of its life.
    void host(DocumentModel* model);
    // The page view of the PDF shown, when one is.
    QWidget* pageView() const;

    QWidget* dialogWindow() override { return this; }
    void openElsewhere(const QList<QUrl>& urls) override;
    void presentPDFImageExportOptions(PDFImageExportScope scope, int pageCount, std::function<void()> onCancel,
                                      std::function<void(PDFImageExportOptions)> onContinue) override;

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
    QPointer<DocumentModel> m_hosted;
};

} // namespace quillet
