// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/CodecModule.h"
#include "imageio/VipsEffects.h"
#include "pdf/PdfEngineModule.h"
#include "platform/ProgramModule.h"
#include "support/Sanitizers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ProgramModule, AProgramInTheBuildTreeLoadsTheBuiltModulesAndTheirTables)
{
    EXPECT_TRUE(QFileInfo(codecModule().path()).isFile()) << qPrintable(codecModule().path());
    EXPECT_NE(codecModule().table<VipsEffectsTable>(vipsEffectsEntry), nullptr);
    EXPECT_TRUE(codecModule().isLoaded());
    EXPECT_EQ(codecModule().entryPoint("no_such_entry"), nullptr);

    // Started early on a thread of its own, then waited for by whoever wants it first.
    pdfEngineModule().preload();
    EXPECT_TRUE(QFileInfo(pdfEngineModule().path()).isFile()) << qPrintable(pdfEngineModule().path());
    EXPECT_NE(PdfEngineModule::table(), nullptr);
    EXPECT_TRUE(pdfEngineModule().isLoaded());
    EXPECT_EQ(PdfEngine::unavailableReason(), std::nullopt);
}

// The process may end while a preload is under way: whatever is left of it is waited for.
TEST(ProgramModule, APreloadIsWaitedForWhenTheModuleGoesAway)
{
    for (const char* fileName : {"pdf.so", "no-such-module.so"}) {
        { ProgramModule(fileName).preload(); }
        ProgramModule module(fileName);
        module.preload();
        module.preload();
        module.waitForPreload();
        EXPECT_EQ(module.isLoaded(), QByteArrayView(fileName) == "pdf.so") << fileName;
    }
}

// A module binding its own libraries first does so only while nothing is put in front of the
// libraries it binds to.
TEST(ProgramModule, ALibraryPreloadedIntoTheProcessKeepsModulesBindingAsEverywhere)
{
    const QByteArray saved = qgetenv("LD_PRELOAD");
    const bool hadPreload = qEnvironmentVariableIsSet("LD_PRELOAD");
    qunsetenv("LD_PRELOAD");
    const bool plain = ProgramModule::nothingInterposes();
    qputenv("LD_PRELOAD", "libsomething.so");
    EXPECT_FALSE(ProgramModule::nothingInterposes());
    qputenv("LD_PRELOAD", "");
    EXPECT_EQ(ProgramModule::nothingInterposes(), plain);
    if (hadPreload)
        qputenv("LD_PRELOAD", saved);
    else
        qunsetenv("LD_PRELOAD");
    // The test process itself preloads nothing, and uses C's allocator unless a sanitizer
    // brings its own (whose interceptors a module bound to its own libraries first would miss).
    if (!hadPreload && !QFileInfo::exists(QStringLiteral("/etc/ld.so.preload"))) {
        EXPECT_EQ(plain, !test::sanitizerAllocator);
    }
}

TEST(ProgramModule, AMissingOrBrokenModuleIsRefusedWithItsPathAndTheLoadersReason)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("codecs.so"));
    const ProgramModule module("codecs.so");
    const ProgramModule::Loaded none = module.load(missing);
    EXPECT_EQ(none.handle, nullptr);
    EXPECT_EQ(none.failure, (PlatformFailure{PlatformFailure::Kind::moduleMissing, missing, {}, 0}));

    QFile broken(missing);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    const ProgramModule::Loaded unreadable = module.load(missing);
    EXPECT_EQ(unreadable.handle, nullptr);
    ASSERT_TRUE(unreadable.failure);
    EXPECT_EQ(unreadable.failure->kind, PlatformFailure::Kind::moduleUnloadable);
    EXPECT_EQ(unreadable.failure->path, missing);
    EXPECT_FALSE(unreadable.failure->reason.isEmpty());

    EXPECT_FALSE(codecModule().load(codecModule().path()).failure);
}

} // namespace
} // namespace quillet
