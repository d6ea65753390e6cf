// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DocumentWindowCoordinator.h"

#include "model/DocumentModel.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopServices.h"
#include "views/ContentView.h"
#include "windows/ViewerWindowRoot.h"
#include "windows/WindowBridge.h"
#include "windows/WindowSizing.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QBackingStore>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace quillet {

namespace {
// Qt keeps a minimised window visible; a hidden one, minimised or not, is not, and neither is
// one laid out off screen while it waits for its first file.
bool isOpen(const ViewerWindow* window)
{
    return window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen);
}

// A window's first frame is drawn into memory the system hands over a page at a time, as it is
// first written: the window's backing store is made ahead, at the size the window will be mapped
// at, and its memory handed over on the pool (the X server, idle then, sets it up at once). A
// window already drawn at its size keeps its memory and is left alone.
void prepareFirstFrame(ViewerWindow* window)
{
    QBackingStore* store = window->backingStore();
    if (!store || !window->windowHandle() || store->size() == window->size())
        return;
    const QRect all(QPoint(0, 0), window->size());
    store->resize(all.size());
    store->beginPaint(all);
    const QPaintDevice* device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(device);
        const quintptr page = quintptr(::getpagesize());
        const quintptr start = quintptr(image->constBits()) / page * page;
        const quintptr end = quintptr(image->constBits()) + quintptr(image->sizeInBytes());
        // Only faults the pages in: painting meanwhile is safe, and so is the store being
        // replaced meanwhile (its old memory is then no longer mapped, and the call fails).
        BackgroundWork::start([start, end] {
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
        });
    }
    store->endPaint();
}

// Shown as far as layout and the viewers are concerned, so a first file is fitted to the
// window's real size, but not mapped on the desktop. Nothing is painted until it is: the frame
// painted off screen would be painted again once mapped. Its first frame's memory is made
// ready meanwhile.
void showOffScreen(ViewerWindow* window)
{
    window->setAttribute(Qt::WA_DontShowOnScreen, true);
    window->setUpdatesEnabled(false);
    window->show();
    prepareFirstFrame(window);
}

// Hidden, and shown for real (and painted) at its next show.
void leaveOffScreen(ViewerWindow* window)
{
    window->hide();
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
    window->setUpdatesEnabled(true);
}

void bringToFront(ViewerWindow* window)
{
    if (window->testAttribute(Qt::WA_DontShowOnScreen))
        leaveOffScreen(window);
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    prepareFirstFrame(window);
}
} // namespace

DocumentWindowCoordinator& DocumentWindowCoordinator::shared()
{
    static DocumentWindowCoordinator* coordinator = new DocumentWindowCoordinator;
    return *coordinator;
}

DocumentWindowCoordinator::DocumentWindowCoordinator() = default;

void DocumentWindowCoordinator::pruneRegistry() const
{
    m_modelsByWindow.removeIf([](const Registration& r) { return !r.window || !r.model; });
}

DocumentWindowCoordinator::Registration* DocumentWindowCoordinator::registration(const ViewerWindow* window)
{
    pruneRegistry();
    for (Registration& r : m_modelsByWindow)
        if (r.window == window)
            return &r;
    return nullptr;
}

bool DocumentWindowCoordinator::hasRegisteredWindow() const
{
    pruneRegistry();
    return !m_modelsByWindow.isEmpty();
}

QList<ViewerWindow*> DocumentWindowCoordinator::registeredWindows() const
{
    pruneRegistry();
    QList<ViewerWindow*> windows;
    for (const Registration& r : m_modelsByWindow)
        windows.append(r.window);
    return windows;
}

DocumentModel* DocumentWindowCoordinator::modelFor(const ViewerWindow* window) const
{
    pruneRegistry();
    for (const Registration& r : m_modelsByWindow)
        if (r.window == window)
            return r.model;
    return nullptr;
}

bool DocumentWindowCoordinator::isOnScreen(const ViewerWindow* window)
{
    return isOpen(window);
}

bool DocumentWindowCoordinator::isInitiallyHidden(const ViewerWindow* window) const
{
    return m_initiallyHiddenWindows.contains(window);
}

void DocumentWindowCoordinator::openExternalURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    if (auto* key = qobject_cast<ViewerWindow*>(QApplication::activeWindow())) {
        DocumentModel* model = modelFor(key);
        if (model && model->openFiles().isEmpty()) {
            model->open(urls);
            return;
        }
    }
    if (ViewerWindow* recent = mostRecentOpenWindow()) {
        DocumentModel* model = modelFor(recent);
        if (model && model->openFiles().isEmpty()) {
            model->open(urls);
            bringToFront(recent);
            return;
        }
    }
    // Nothing a window could show: it is said in the front window rather than in a new one that
    // would appear only once a file is on screen, that is never.
    const bool showable = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) {
        return DocumentModel::kindForExtension(QFileInfo(url.path()).suffix()) != DocKind::none;
    });
    if (!showable) {
        ViewerWindow* front = qobject_cast<ViewerWindow*>(QApplication::activeWindow());
        if (!front || !modelFor(front))
            front = mostRecentOpenWindow();
        if (DocumentModel* model = front ? modelFor(front) : nullptr) {
            model->open(urls);
            bringToFront(front);
            return;
        }
    }
    auto* model = new DocumentModel;
    model->suppressInitialEmptyPresentation = true;
    model->open(urls);
    createAppKitWindow(model, true);
}

void DocumentWindowCoordinator::openFilesInNewWindowPanel()
{
    OpenPanelRequest request;
    request.allowsMultipleSelection = true;
    request.nameFilters = DocumentModel::openPanelNameFilters();
    QPointer<DocumentWindowCoordinator> coordinator(this);
    DesktopServices::shared().chooseFilesToOpen(request, [coordinator](QList<QUrl> urls) {
        if (!urls.isEmpty() && coordinator)
            coordinator->openInNewWindow(urls);
    });
}

void DocumentWindowCoordinator::openInNewWindow(const QList<QUrl>& urls)
{
    auto* model = new DocumentModel;
    model->suppressInitialEmptyPresentation = !urls.isEmpty();
    if (!urls.isEmpty())
        model->open(urls);
    createAppKitWindow(model, !urls.isEmpty());
}

ViewerWindow* DocumentWindowCoordinator::createAppKitWindow(DocumentModel* model, bool revealWhenReady)
{
    auto* window = new ViewerWindow;
    auto* root = new ViewerWindowRoot(model, window);
    ContentView* content = root->content();
    window->host(model);
    window->setCentralWidget(root);
    window->resize(900, 650);
    if (QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    QPointer<DocumentModel> weakModel(model);
    connect(content, &ContentView::selectedFileShown, this, [this, weakModel] {
        if (weakModel)
            revealWindow(weakModel);
    });
    connect(content, &ContentView::imageShown, window, [window, content](const QSizeF& size) {
        WindowSizing::fitOnce(window, size, content->viewerColumn());
    });

    m_appKitWindowControllers.append(window);
    new WindowBridge(window, model);
    associate(window, model);
    // Painted after the menu bar and toolbar: a first frame waits for the page still rendering,
    // and they are drawn meanwhile.
    root->raise();

    if (revealWhenReady) {
        if (!m_initiallyHiddenWindows.contains(window))
            showOffScreen(window);
    } else {
        bringToFront(window);
    }
    return window;
}

void DocumentWindowCoordinator::associate(ViewerWindow* window, DocumentModel* model)
{
    if (!window || !model)
        return;
    Registration* existing = registration(window);
    const bool joins = !existing;
    if (joins) {
        m_modelsByWindow.append(Registration{window, model, {}, {}});
        existing = &m_modelsByWindow.last();
    }
    existing->model = model;
    installCloseObserverIfNeeded(*existing);
    installKeyObserverIfNeeded(*existing);
    if (model->openFiles().isEmpty() && model->suppressInitialEmptyPresentation)
        hideInitialWindowIfNeeded(window, model);
    m_mostRecentWindow = window;
    setCommandDocument(model);
    if (joins)
        Q_EMIT windowRegistered(window);
}

void DocumentWindowCoordinator::installCloseObserverIfNeeded(Registration& registration)
{
    if (registration.closeObserver)
        return;
    ViewerWindow* window = registration.window;
    registration.closeObserver = connect(window, &ViewerWindow::aboutToClose, this,
                                         [this, window] { windowWillClose(window); });
}

void DocumentWindowCoordinator::installKeyObserverIfNeeded(Registration& registration)
{
    if (registration.keyObserver)
        return;
    QPointer<ViewerWindow> window = registration.window;
    registration.keyObserver = connect(registration.window, &ViewerWindow::becameKey, this, [this, window] {
        if (!window)
            return;
        if (DocumentModel* model = modelFor(window)) {
            m_mostRecentWindow = window;
            setCommandDocument(model);
        }
    });
}

void DocumentWindowCoordinator::hideInitialWindowIfNeeded(ViewerWindow* window, DocumentModel* model)
{
    if (m_initiallyHiddenWindows.contains(window))
        return;
    m_initiallyHiddenWindows.append(window);
    leaveOffScreen(window);
    QPointer<DocumentWindowCoordinator> coordinator(this);
    QPointer<ViewerWindow> weakWindow(window);
    QPointer<DocumentModel> weakModel(model);
    QTimer::singleShot(280, this, [coordinator, weakWindow, weakModel] {
        if (!coordinator || !weakWindow || !weakModel || !weakModel->openFiles().isEmpty())
            return;
        coordinator->m_initiallyHiddenWindows.removeAll(weakWindow);
        if (coordinator->hasWindowWithDocuments(weakWindow))
            weakWindow->closeWithoutAsking();
        else
            bringToFront(weakWindow);
    });
}

void DocumentWindowCoordinator::revealWindow(DocumentModel* model)
{
    pruneRegistry();
    for (const Registration& r : m_modelsByWindow) {
        if (r.model == model) {
            m_initiallyHiddenWindows.removeAll(r.window);
            bringToFront(r.window);
            return;
        }
    }
}

bool DocumentWindowCoordinator::hasWindowWithDocuments(const ViewerWindow* excluding) const
{
    pruneRegistry();
    for (const Registration& r : m_modelsByWindow)
        if (r.window != excluding && !r.model->openFiles().isEmpty())
            return true;
    return false;
}

ViewerWindow* DocumentWindowCoordinator::mostRecentOpenWindow()
{
    if (m_mostRecentWindow && registration(m_mostRecentWindow) && isOpen(m_mostRecentWindow))
        return m_mostRecentWindow;
    pruneRegistry();
    for (const Registration& r : m_modelsByWindow) {
        if (isOpen(r.window)) {
            m_mostRecentWindow = r.window;
            return r.window;
        }
    }
    return nullptr;
}

void DocumentWindowCoordinator::setCommandDocument(DocumentModel* model)
{
    if (m_commandDocument == model)
        return;
    disconnect(m_commandDocumentObserver);
    m_commandDocument = model;
    if (model)
        m_commandDocumentObserver = connect(model, &DocumentModel::changed, this, &DocumentWindowCoordinator::changed);
    else
        m_commandDocumentObserver = {};
    Q_EMIT changed();
}

void DocumentWindowCoordinator::windowWillClose(ViewerWindow* window)
{
    DocumentModel* model = nullptr;
    for (qsizetype i = 0; i < m_modelsByWindow.size(); ++i) {
        if (m_modelsByWindow[i].window == window) {
            model = m_modelsByWindow[i].model;
            disconnect(m_modelsByWindow[i].closeObserver);
            disconnect(m_modelsByWindow[i].keyObserver);
            m_modelsByWindow.removeAt(i);
            break;
        }
    }
    m_initiallyHiddenWindows.removeAll(window);
    if (m_appKitWindowControllers.removeAll(window) > 0)
        window->deleteLater();
    if (m_mostRecentWindow == window)
        m_mostRecentWindow = nullptr;
    if (model && m_commandDocument == model)
        setCommandDocument(nullptr);
}

} // namespace quillet
