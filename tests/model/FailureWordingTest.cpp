// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/CodecModule.h"
#include "model/FailureWording.h"
#include "pdf/PdfEngineModule.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace quillet;

TEST(FailureWording, PageExportErrorsNameThePage)
{
    // The number given is shown as it is, with no shift from a count starting at zero: 3 becomes
    // page 3.
    EXPECT_EQ(describe(PDFImageExportError::missingPage(3)), QStringLiteral("无法读取 PDF 的第 3 页"));
    EXPECT_EQ(describe(PDFImageExportError::invalidPageSize(12)), QStringLiteral("PDF 第 12 页的尺寸无效"));
    EXPECT_EQ(describe(PDFImageExportError::pageTooLarge(1)), QStringLiteral("PDF 第 1 页在所选分辨率下过大，请改用 144 DPI"));
    EXPECT_EQ(describe(PDFImageExportError::renderingFailed(7)), QStringLiteral("无法渲染 PDF 的第 7 页"));
    // The one case here that concerns the whole document, so it carries no page number.
    EXPECT_EQ(describe(PDFImageExportError::invalidDocument()), QStringLiteral("无法读取要导出的 PDF"));
}

TEST(FailureWording, AMissingOrBrokenModuleIsNamedAsThePartOfTheProgramItCarries)
{
    struct Case {
        const char* fileName;
        QString missingWords;
        QString unloadableWords;
    };
    // Both modules go through the same steps; only the name of the part differs in the wording.
    const Case cases[] = {
        {codecModuleFile, QStringLiteral("缺少图像组件 "), QStringLiteral("无法载入图像组件 ")},
        {pdfEngineModuleFile, QStringLiteral("缺少 PDF 组件 "), QStringLiteral("无法载入 PDF 组件 ")},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The directory is new and empty, so the first load finds no file. The same path is then
        // given a file that is no library, which turns the failure from missing into unloadable.
        const QString missing = dir.filePath(QString::fromLatin1(c.fileName));
        const ProgramModule module(c.fileName);
        const std::optional<PlatformFailure> none = module.load(missing).failure;
        // Must be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(none);
        EXPECT_EQ(describe(*none), c.missingWords + missing + QStringLiteral("，请重新安装 Quillet"));

        QFile broken(missing);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
        // Closing flushes the text to disk, so the loader meets a file with the wrong content
        // rather than an empty one.
        broken.close();
        const std::optional<PlatformFailure> unreadable = module.load(missing).failure;
        ASSERT_TRUE(unreadable);
        // The loader's own explanation differs between systems, so the expected text takes it from
        // the failure and fixes only the words around it.
        EXPECT_EQ(describe(*unreadable), c.unloadableWords + missing + QStringLiteral("：") + unreadable->reason);
    }
    // Built by hand, without loading anything. Apart from the kind, the failure carries nothing
    // but the path, so the name of the part in the message has to be worked out from that path.
    const PlatformFailure old{PlatformFailure::Kind::moduleMismatched, QStringLiteral("/lib/quillet/pdf.so"), {}, 0};
    EXPECT_EQ(describe(old), QStringLiteral("PDF 组件 /lib/quillet/pdf.so 与这个版本的 Quillet 不符，请重新安装"));
}

TEST(FailureWording, ImageWritingErrorsAndTheFailuresThatCarryThem)
{
    const PlatformFailure noCodecs{PlatformFailure::Kind::moduleMissing, QStringLiteral("/lib/quillet/codecs.so"), {}, 0};
    struct Case {
        ImageWritingError error;
        QString words;
    };
    // The rows show an order of preference. An encoder error that carries a platform failure uses
    // the words of that failure, and the general sentence otherwise. For file errors, a code with
    // wording of its own, such as EFBIG or ENOTDIR, replaces the system's text; EBUSY has none, so
    // the system's text follows in brackets; with code 0 and no text the brackets are left out
    // too.
    const Case cases[] = {
        {ImageWritingError::unsupported(QStringLiteral("Txt")), QStringLiteral("暂不支持保存为 .Txt 格式")},
        {ImageWritingError::tooLargeFor(QStringLiteral("heic")), QStringLiteral("图片太大，无法保存为 .heic 格式")},
        {ImageWritingError::noEncoder(), QStringLiteral("无法创建图片编码器")},
        {ImageWritingError::noEncoder(noCodecs), QStringLiteral("缺少图像组件 /lib/quillet/codecs.so，请重新安装 Quillet")},
        {ImageWritingError::encodingDidNotComplete(), QStringLiteral("图片编码失败")},
        {ImageWritingError::fileError(EFBIG, QStringLiteral("old.png"), QStringLiteral("File too large")),
         QStringLiteral("无法写入「old.png」：文件超出了允许的大小")},
        {ImageWritingError::fileError(ENOTDIR, QStringLiteral("out.png"), {}), QStringLiteral("无法写入「out.png」：所在的文件夹不存在")},
        {ImageWritingError::fileError(EBUSY, QStringLiteral("a.png"), QStringLiteral("Device busy")),
         QStringLiteral("无法写入「a.png」：写入时出错（Device busy）")},
        {ImageWritingError::fileError(0, QStringLiteral("a.png"), {}), QStringLiteral("无法写入「a.png」：写入时出错")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.error), c.words);
        // A page export passes its encoder's failure on unchanged.
        EXPECT_EQ(describe(PdfFailure::of(c.error)), c.words);
    }
}

TEST(FailureWording, PlatformAndPdfFailuresAreWordedByKindOrWithTheSystemsOwnReason)
{
    const PlatformFailure refused{PlatformFailure::Kind::trashRefused, QStringLiteral("/a.png"), QStringLiteral("跨文件系统"), 0};
    // Has both an error code and a reason. Unlike the image writing errors above, this kind is
    // described by its reason as it stands, even when wrapped in a PdfFailure.
    const PlatformFailure full{PlatformFailure::Kind::fileNotReplaced, QStringLiteral("/a.png"), QStringLiteral("No space"), ENOSPC};
    // Holds finished text instead of the failure, because the rows mix two failure types; the
    // matching describe() is chosen where each row is built.
    struct Case {
        QString described;
        QString words;
    };
    const Case cases[] = {
        {describe(PlatformFailure{PlatformFailure::Kind::trashMissing, QStringLiteral("/a.png"), {}, 0}),
         QStringLiteral("找不到系统的废纸篓组件（GIO）")},
        {describe(refused), QStringLiteral("跨文件系统")},
        {describe(PdfFailure::of(PdfFailure::Kind::fileNotWritten, full)), QStringLiteral("No space")},
        {describe(PdfFailure::of(PdfFailure::Kind::exportFolderNotMade, QStringLiteral("Permission denied"))),
         QStringLiteral("Permission denied")},
        {describe(PdfFailure::of(PdfFailure::Kind::exportFolderNamesTaken)), QStringLiteral("无法创建导出文件夹，请换一个位置")},
        {describe(PdfFailure::of(PDFImageExportError::missingPage(6))), QStringLiteral("无法读取 PDF 的第 6 页")},
        {describe(PdfFailure::of(PdfFailure::Kind::modificationForbidden)), QStringLiteral("此 PDF 不允许修改")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.described, c.words);
}
