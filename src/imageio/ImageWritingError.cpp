#include "imageio/ImageWritingError.h"

#include <cerrno>

namespace quillet {

ImageWritingError::ImageWritingError(QString domain, int code, QString localizedDescription)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(localizedDescription))
{
}

ImageWritingError ImageWritingError::unsupported(const QString& extensionAsWritten)
{
    return {domainName, unsupportedType, QStringLiteral("暂不支持保存为 .") + extensionAsWritten + QStringLiteral(" 格式")};
}

ImageWritingError ImageWritingError::noEncoder()
{
    return {domainName, encoderUnavailable, QStringLiteral("无法创建图片编码器")};
}

ImageWritingError ImageWritingError::encodingDidNotComplete()
{
    return {domainName, encodingFailed, QStringLiteral("图片编码失败")};
}

ImageWritingError ImageWritingError::tooLargeFor(const QString& extensionAsWritten)
{
    return {domainName, tooLargeForType, QStringLiteral("图片太大，无法保存为 .") + extensionAsWritten + QStringLiteral(" 格式")};
}

ImageWritingError ImageWritingError::fileError(int posixError, const QString& fileName, const QString& systemReason)
{
    QString reason;
    switch (posixError) {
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
        reason = systemReason.isEmpty() ? QStringLiteral("写入时出错") : QStringLiteral("写入时出错（") + systemReason + QStringLiteral("）");
        break;
    }
    return {fileDomainName, posixError, QStringLiteral("无法写入「") + fileName + QStringLiteral("」：") + reason};
}

} // namespace quillet
