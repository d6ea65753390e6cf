/*
 * Loads the codec module from the build tree and checks that its effects table is found, then
 * checks that a path without a usable library gives a null handle and a readable failure.
 */
#include "markup/CodecModule.h"
#include "markup/VipsEffects.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(CodecModule, AProgramInTheBuildTreeLoadsTheBuiltModuleAndItsTables)
{
    EXPECT_TRUE(QFileInfo(CodecModule::path()).isFile()) << qPrintable(CodecModule::path());
    EXPECT_NE(CodecModule::table<VipsEffectsTable>(vipsEffectsEntry), nullptr);
    EXPECT_TRUE(CodecModule::isLoaded());
    // An unknown name gives null even with the module loaded.
    EXPECT_EQ(CodecModule::entryPoint("no_such_entry"), nullptr);
}

TEST(CodecModule, AMissingOrBrokenModuleIsRefusedInWords)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("codecs.so"));
    const CodecModule::Loaded none = CodecModule::load(missing);
    EXPECT_EQ(none.handle, nullptr);
    EXPECT_TRUE(none.failure.startsWith(QStringLiteral("缺少图像组件"))) << qPrintable(none.failure);
    EXPECT_TRUE(none.failure.contains(missing));

    // The same path now holds a file that is no library, so the message must open differently from
    // the one for a missing file.
    QFile broken(missing);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    const CodecModule::Loaded unreadable = CodecModule::load(missing);
    EXPECT_EQ(unreadable.handle, nullptr);
    EXPECT_TRUE(unreadable.failure.startsWith(QStringLiteral("无法载入图像组件"))) << qPrintable(unreadable.failure);
}

} // namespace
} // namespace quillet
