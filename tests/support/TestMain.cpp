// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLoading.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A fresh account of our own: the trash and anything else kept under the home folder stay
    // out of the real one. Its data folder does not exist until something makes it. Set before
    // anything reads them (GLib keeps the first answer).
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quillet-test-home-XXXXXX"));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Thumbnails shared with the desktop land in a cache of this run, never the user's.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    if (!quillet::ImageLoading::initializeLibrary(argv[0]))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
