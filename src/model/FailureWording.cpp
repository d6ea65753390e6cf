// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/FailureWording.h"

#include "imageio/CodecModule.h"
#include "pdf/PdfEngineModule.h"

#include <QFileInfo>
#include <cerrno>

namespace quillet {

namespace {

// The part of the program a module carries, as the user knows it.
QString componentOf(const QString& modulePath)
{
    // Only the last part of the path is compared, so the folder a module was looked for in does
    // not matter.
    const QString file = QFileInfo(modulePath).fileName();
    if (file == QLatin1String(pdfEngineModuleFile))
        return QStringLiteral("PDF 组件");
    if (file == QLatin1String(codecModuleFile))
        return QStringLiteral("图像组件");
    // A module that is neither of the two is called by its bare file name.
    return file;
}

} // namespace

// Words a platform failure. The module kinds share one branch because they all name a component;
// the refusals pass on the text that came with the failure. The other kinds have fixed sentences.
QString describe(const PlatformFailure& failure)
{
    using Kind = PlatformFailure::Kind;
    switch (failure.kind) {
    case Kind::moduleMissing:
    case Kind::moduleUnloadable:
    case Kind::moduleMismatched: {
        const QString component = componentOf(failure.path);
        // "PDF 组件" is set apart from the Chinese before it, "图像组件" is not.
        const QString spaced = component.at(0).unicode() < 0x80 ? QLatin1Char(' ') + component : component;
        // The arguments go into one arg() call, which fills all the places at once, so a "%1"
        // inside a path or reason is not taken for a placeholder.
        if (failure.kind == Kind::moduleMissing)
            return QStringLiteral("缺少%1 %2，请重新安装 Quillet").arg(spaced, failure.path);
        if (failure.kind == Kind::moduleUnloadable)
            return QStringLiteral("无法载入%1 %2：%3").arg(spaced, failure.path, failure.reason);
        // Uses `component`, not `spaced`: the name opens the sentence here, with no Chinese before
        // it to be set apart from.
        return QStringLiteral("%1 %2 与这个版本的 Quillet 不符，请重新安装").arg(component, failure.path);
    }
    case Kind::trashMissing:
        return QStringLiteral("找不到系统的废纸篓组件（GIO）");
    case Kind::restoreFolderGone:
        return QStringLiteral("原来的文件夹已不存在");
    case Kind::restoreNameTaken:
        return QStringLiteral("原来的位置已有同名文件");
    case Kind::restoreNotInTrash:
        return QStringLiteral("在废纸篓中找不到它");
    case Kind::trashRefused:
    case Kind::restoreRefused:
    case Kind::fileNotReplaced:
        return failure.reason;
    }
    // Reached only by a value none of the cases lists. With no default in the switch, a compiler
    // can warn when a new kind is left unworded.
    return failure.reason;
}

// The meaning of `code()` depends on isFileError(): an errno value when true, one of the
// ImageWritingError constants when false. The file branch must therefore come first and return, or
// a number could be read against the wrong list.
QString describe(const ImageWritingError& error)
{
    if (error.isFileError()) {
        QString reason;
        switch (error.code()) {
        case ENOSPC: reason = QStringLiteral("磁盘空间不足"); break;
        case EDQUOT: reason = QStringLiteral("超出了磁盘配额"); break;
        case EFBIG: reason = QStringLiteral("文件超出了允许的大小"); break;
        case EACCES:
        case EPERM: reason = QStringLiteral("没有写入权限"); break;
        case EROFS: reason = QStringLiteral("所在的磁盘是只读的"); break;
        case ENOENT:
        case ENOTDIR: reason = QStringLiteral("所在的文件夹不存在"); break;
        case EISDIR: reason = QStringLiteral("同名的文件夹已存在"); break;
        case EIO: reason = QStringLiteral("磁盘读写出错"); break;
        default:
            // An errno without wording of its own still shows the system's text in brackets, when
            // there is one.
            reason = error.systemReason().isEmpty() ? QStringLiteral("写入时出错")
                                                    : QStringLiteral("写入时出错（") + error.systemReason() + QStringLiteral("）");
            break;
        }
        // For ENOSPC on a.png this gives 无法写入「a.png」：磁盘空间不足.
        return QStringLiteral("无法写入「") + error.fileName() + QStringLiteral("」：") + reason;
    }
    switch (error.code()) {
    case ImageWritingError::unsupportedType:
        // The dot is supplied here, so "bmp" reads as ".bmp"; an extension carrying its own dot
        // would show two.
        return QStringLiteral("暂不支持保存为 .") + error.extension() + QStringLiteral(" 格式");
    case ImageWritingError::encoderUnavailable:
        // Without the codec module there is no encoder at all: the module says why.
        if (error.missingModule())
            return describe(*error.missingModule());
        // Left for the case where no missing module is attached to explain the absence.
        return QStringLiteral("无法创建图片编码器");
    case ImageWritingError::encodingFailed:
        return QStringLiteral("图片编码失败");
    case ImageWritingError::tooLargeForType:
        return QStringLiteral("图片太大，无法保存为 .") + error.extension() + QStringLiteral(" 格式");
    }
    // Codes not listed above read the same as encodingFailed.
    return QStringLiteral("图片编码失败");
}

QString describe(const PDFImageExportError& error)
{
    // The number is shown unchanged, so it has to count pages as the user does: 3 gives 第 3 页.
    const QString n = QString::number(error.pageNumber());
    switch (error.kind()) {
    case PDFImageExportError::Kind::missingPage:
        return QStringLiteral("无法读取 PDF 的第 ") + n + QStringLiteral(" 页");
    case PDFImageExportError::Kind::invalidPageSize:
        return QStringLiteral("PDF 第 ") + n + QStringLiteral(" 页的尺寸无效");
    case PDFImageExportError::Kind::pageTooLarge:
        // 144 DPI is part of the text, so it must remain a resolution the user can choose.
        return QStringLiteral("PDF 第 ") + n + QStringLiteral(" 页在所选分辨率下过大，请改用 144 DPI");
    case PDFImageExportError::Kind::renderingFailed:
        return QStringLiteral("无法渲染 PDF 的第 ") + n + QStringLiteral(" 页");
    case PDFImageExportError::Kind::invalidDocument:
        return QStringLiteral("无法读取要导出的 PDF");
    }
    return {};
}

// Failures nest: this one may hand over to the platform, page or encoding wording, and the
// encoding wording may hand over to the platform's. None of them leads back here, so the chain
// ends.
QString describe(const PdfFailure& failure)
{
    using Kind = PdfFailure::Kind;
    switch (failure.kind) {
    case Kind::engineMissing:
    case Kind::fileNotWritten:
        // Falls back to the plain reason when no platform failure is attached.
        return failure.platform ? describe(*failure.platform) : failure.reason;
    case Kind::sourceChanged:
        return QStringLiteral("PDF 文件在打开后已被其他程序改动");
    case Kind::sourceUnreadable:
        return QStringLiteral("无法读取 PDF 文件");
    case Kind::modificationForbidden:
        return QStringLiteral("此 PDF 不允许修改");
    case Kind::pagesUnrecognised:
        return QStringLiteral("PDF 的页面结构无法识别");
    case Kind::nothingWritten:
        return QStringLiteral("无法生成 PDF 数据");
    case Kind::libraryRefused:
    case Kind::exportFolderNotMade:
        return failure.reason;
    case Kind::exportFolderNamesTaken:
        return QStringLiteral("无法创建导出文件夹，请换一个位置");
    case Kind::pageNotExported:
        // With no page failure attached the result is an empty string, not `reason`, so a caller
        // can get no text for this kind or the next.
        return failure.page ? describe(*failure.page) : QString();
    case Kind::pageNotEncoded:
        // Can pass through two more functions: an encoder lacking its module ends as the
        // platform's sentence about that module.
        return failure.encoding ? describe(*failure.encoding) : QString();
    }
    return failure.reason;
}

} // namespace quillet
