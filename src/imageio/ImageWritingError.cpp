// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageWritingError.h"

namespace quillet {

ImageWritingError ImageWritingError::unsupported(const QString& extensionAsWritten)
{
    ImageWritingError error(domainName, unsupportedType);
    error.m_extension = extensionAsWritten;
    return error;
}

// An empty `missingModule` is stored as it is, so missingModule() tells a module that could not be
// loaded from an encoder lacking for another reason.
ImageWritingError ImageWritingError::noEncoder(std::optional<PlatformFailure> missingModule)
{
    ImageWritingError error(domainName, encoderUnavailable);
    error.m_missingModule = std::move(missingModule);
    return error;
}

ImageWritingError ImageWritingError::encodingDidNotComplete()
{
    return {domainName, encodingFailed};
}

ImageWritingError ImageWritingError::tooLargeFor(const QString& extensionAsWritten)
{
    ImageWritingError error(domainName, tooLargeForType);
    error.m_extension = extensionAsWritten;
    return error;
}

// In the POSIX domain `code` is the raw errno, so numbers overlap with `Code`: 2 is ENOENT here
// but encoderUnavailable in the other domain. Check isFileError() before reading code() as either.
ImageWritingError ImageWritingError::fileError(int posixError, const QString& fileName, const QString& systemReason)
{
    ImageWritingError error(fileDomainName, posixError);
    error.m_fileName = fileName;
    error.m_systemReason = systemReason;
    return error;
}

} // namespace quillet
