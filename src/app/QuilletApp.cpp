// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletApp.h"

#include "app/AppDelegate.h"
#include "app/ApplicationIcon.h"
#include "app/CommandLineOptions.h"
#include "app/QuilletCommands.h"
#include "app/SingleInstanceChannel.h"
#include "app/Version.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"
#include "pdf/PdfDocument.h"
#include "platform/BackgroundWork.h"
#include "platform/RecentFiles.h"
#include "platform/SymbolIcon.h"
#include "platform/TerminationSignal.h"
#include "platform/AddressSpace.h"
#include "viewers/image/TiledImageLayer.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowCloseGuardRegistry.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVariantAnimation>
#include <QSessionManager>
#include <QTimer>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <algorithm>
#include <future>
#include <utility>

namespace quillet {

namespace {
// The menu bar asks its style for the icon of its overflow button as it is made. The stock styles
// read it from a PNG through QImageReader, whose format check first loads every image format
// plugin (some 5 ms of every start, under the dynamic loader's lock); our own symbol stands in.
class ApplicationStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
            return SymbolIcon::icon(QStringLiteral("ellipsis"));
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

bool hasVisibleViewerWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<ViewerWindow*>(widget) && widget->isVisible() && !widget->isMinimized())
            return true;
    return false;
}

// The first file of the command line when it is of that kind.
QUrl firstOfKind(const QList<QUrl>& files, DocKind kind)
{
    if (files.isEmpty() || DocumentModel::kindForExtension(QFileInfo(files.first().path()).suffix()) != kind)
        return {};
    return DocumentModel::standardizedURL(files.first());
}

// Fontconfig reads its configuration (dozens of XML files) and its font caches when first
// asked, which the window's first text would wait for; making the application object does not
// need it, so it is done meanwhile. Qt's font database is fontconfig's, loaded with Qt Gui.
std::shared_future<void> configureFonts()
{
    return BackgroundWork::future([] {
        if (const auto init = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit")))
            init();
    });
}
} // namespace

int QuilletApp::run(int argc, char** argv)
{
    // Page and image bitmaps are made and dropped on many pool threads; from their own mappings
    // they go back to the system when freed instead of staying in a thread's heap (a page on a
    // small window is under a mebibyte).
    mallopt(M_MMAP_THRESHOLD, 512 << 10);
    // A heap per core, not glibc's eight: parallel text extraction and rendering allocate at
    // a high rate and slow down many times over when they share one or two heaps. What the heaps
    // keep after a burst goes back when the page view falls idle. Under an address-space limit,
    // the few that AddressSpace allows.
    if (!AddressSpace::limit())
        mallopt(M_ARENA_MAX, std::max(2, QThread::idealThreadCount()));
    // Every PDF a window has shown keeps its file open until it is closed, so a long session can
    // hold more descriptors than the usual soft limit of 1024.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 65536);
        if (files.rlim_cur < wanted) {
            files.rlim_cur = wanted;
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    const std::shared_future<void> fontsConfigured = configureFonts();
    // The first file named starts being read now, while the application object is made; the
    // arguments Qt takes for itself are still there, and name no file of ours. Not when an
    // instance is running: this one will only hand the file over, and that one reads it.
    // A PDF's engine module holds the dynamic loader's lock while it loads, which the application
    // object waits for only as it loads its platform plugin; loaded later, it would stop the
    // window being built wherever that makes a thread or a thread's destructor.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const QStringList named = CommandLineOptions::fileArguments(arguments); !named.isEmpty()) {
        const std::optional<QUrl> first = AppDelegate::commandLineFileURL(named.first());
        const DocKind kind = first ? DocumentModel::kindForExtension(QFileInfo(first->path()).suffix()) : DocKind::none;
        if ((kind == DocKind::image || kind == DocKind::pdf) && !SingleInstanceChannel::runningInstanceListens()) {
            if (kind == DocKind::image)
                ImageLoading::prefetchFile(*first);
            else
                PdfDocument::preload(*first);
        }
    }
    QApplication app(argc, argv);
    QApplication::setStyle(new ApplicationStyle);
    // The first text laid out reads every installed font's description (CJK fonts included):
    // on the pool, from now on, that is done by the time the window is made. So is the
    // application's icon. Asked before fontconfig is set up, it would be set up twice at once.
    // The thread that measures keeps faces of its own of the fonts it used (their files mapped
    // and read again) for as long as it lives: it ends once done.
    QThreadPool fontWarming;
    fontWarming.setMaxThreadCount(1);
    fontWarming.setExpiryTimeout(0);
    BackgroundWork::start([fontsConfigured] {
        fontsConfigured.wait();
        QFontDatabase::families();
        // Which installed fonts stand in for characters the interface font lacks (the Chinese
        // ones) is asked of fontconfig once and kept for every thread: asked here too.
        QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("文件 Quillet"));
    }, &fontWarming);
    ApplicationIcon::prepare();
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    // The interface is Chinese, so Qt's own dialogs and error texts are too.
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    // A later process only hands its files to the running one.
    // Every named file is looked at on disk, which for thousands of them is worth doing once.
    const QList<QUrl> commandLineFiles = AppDelegate::commandLineFileURLs(QCoreApplication::arguments());
    SingleInstanceChannel channel;
    const bool newWindow = CommandLineOptions::asksForNewWindow(arguments);
    if (channel.forwardOrListen(commandLineFiles, newWindow) == SingleInstanceChannel::Role::forwarded) {
        // The fonts and the icon being read need the application object until they are done.
        QThreadPool::globalInstance()->waitForDone();
        return 0;
    }

    // The window's first animation sets the thread's animation timer up, which registers its
    // destructor under the dynamic loader's lock, and loading a module holds that lock for a
    // while: the window would wait for the module. Done now, before any module loads.
    QVariantAnimation().start();

    // libvips starts when the first image needs it, off the way of the first paint. The reduced
    // first view of an image named on the command line, for the screen the window opens on, is
    // made while the window is.
    ImageLoading::prepareLibrary(argv[0]);
    const QUrl firstImage = firstOfKind(commandLineFiles, DocKind::image);
    if (!firstImage.isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            ImageLoading::preloadPreview(firstImage, screen->availableSize() * screen->devicePixelRatio());

    AppDelegate delegate;
    delegate.processArgumentFileURLs = commandLineFiles;
    app.installEventFilter(&delegate);
    QuilletCommands commands(&delegate);
    QObject::connect(&channel, &SingleInstanceChannel::openRequested, &delegate, &AppDelegate::openExternalURLs);
    QObject::connect(&channel, &SingleInstanceChannel::newWindowRequested, &delegate,
                     &AppDelegate::openInNewWindow);
    QObject::connect(&channel, &SingleInstanceChannel::reopenRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(hasVisibleViewerWindow()); });
    // Logging out with unsaved edits: hold the logout and ask, as the quit command does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager& manager) {
        const auto reply = WindowCloseGuardRegistry::shared().requestApplicationTermination([](bool quit) {
            if (quit)
                WindowCloseGuardRegistry::terminateNow();
        });
        if (reply == WindowCloseGuardRegistry::TerminateReply::later && manager.allowsInteraction())
            manager.cancel();
    });
    // SIGTERM (the desktop ending the session, or `kill`) ends the process as the quit command
    // does: unsaved edits are asked about first, and the process then exits normally, removing
    // its socket. While the question is up, another SIGTERM asks nothing more.
    TerminationSignal termination;
    bool reviewing = false;
    QObject::connect(&termination, &TerminationSignal::received, &app, [&reviewing] {
        if (std::exchange(reviewing, true))
            return;
        const auto reply = WindowCloseGuardRegistry::shared().requestApplicationTermination([&reviewing](bool quit) {
            reviewing = false;
            if (quit)
                WindowCloseGuardRegistry::terminateNow();
        });
        if (reply == WindowCloseGuardRegistry::TerminateReply::now)
            WindowCloseGuardRegistry::terminateNow();
    });
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);

    const int status = app.exec();
    // The files opened last are on the desktop's list before the process goes.
    RecentFiles::waitForWrites();
    DocumentModel::waitForPrints();
    // A tile or overview still being read keeps libvips as a pool job does; the process ends anyway.
    TiledImageLayer::readPool().clear();
    if (TiledImageLayer::readPool().waitForDone(1000))
        ImageLoading::shutdownLibrary();
    return status;
}

} // namespace quillet
