// SPDX-License-Identifier: GPL-3.0-or-later
// The end-to-end tests run the installed binary on a private X server with a window manager; the
// test program itself is a client of that server too (it owns the clipboard and takes the
// screenshots), so the server comes first.

#include "e2e/EndToEndEnvironment.h"
#include "e2e/X11Session.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace quillet::e2e;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    std::unique_ptr<X11Session> x11 = X11Session::start();
    if (!x11) {
        std::fprintf(stderr, "No X server for the end-to-end tests: %s\n", qPrintable(X11Session::why()));
        return 1;
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("DISPLAY", x11->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);

    // The installed layout, as a user gets it.
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(QUILLET_BUILD_DIR),
                                            QStringLiteral("--prefix"), prefix.path()});
    if (!install.waitForFinished(120000) || install.exitCode() != 0) {
        std::fprintf(stderr, "Could not install Quillet for the end-to-end tests:\n%s\n",
                     install.readAll().constData());
        return 1;
    }
    EndToEndEnvironment::x11 = x11.get();
    EndToEndEnvironment::binary = prefix.filePath(QStringLiteral("bin/quillet"));
    const int status = RUN_ALL_TESTS();
    EndToEndEnvironment::x11 = nullptr;
    return status;
}
