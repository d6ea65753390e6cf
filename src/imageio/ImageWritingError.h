// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The failure ImageLoading::write returns, as a value: nothing in image I/O words a failure for
// the user. Encoding failures carry the domain "Quillet.ImageWriting" and codes 1–4, with the
// extension refused or the reason the encoders are missing; failures of putting the bytes on
// disk carry the domain "POSIX" with the errno value (0 when the system gave none), the file's
// name and the system's description. The words are chosen above (model/FailureWording.h).

#include "platform/PlatformFailure.h"

#include <QString>
#include <optional>

namespace quillet {

class ImageWritingError {
public:
    static inline const QString domainName = QStringLiteral("Quillet.ImageWriting");
    static inline const QString fileDomainName = QStringLiteral("POSIX");

    enum Code { unsupportedType = 1, encoderUnavailable = 2, encodingFailed = 3, tooLargeForType = 4 };

    static ImageWritingError unsupported(const QString& extensionAsWritten);
    // `missingModule` when the encoders are missing because their module could not be loaded.
    static ImageWritingError noEncoder(std::optional<PlatformFailure> missingModule = std::nullopt);
    static ImageWritingError encodingDidNotComplete();
    // An image read by tiles, in a format whose encoder needs it whole.
    static ImageWritingError tooLargeFor(const QString& extensionAsWritten);
    // A failure of writing `fileName`, with errno and the system's own description.
    static ImageWritingError fileError(int posixError, const QString& fileName, const QString& systemReason);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    bool isFileError() const { return m_domain == fileDomainName; }
    // Of unsupportedType and tooLargeForType: the destination's extension as written in its URL.
    const QString& extension() const { return m_extension; }
    // Of a file error: the file's name and the system's description (which may be empty).
    const QString& fileName() const { return m_fileName; }
    const QString& systemReason() const { return m_systemReason; }
    const std::optional<PlatformFailure>& missingModule() const { return m_missingModule; }

    bool operator==(const ImageWritingError&) const = default;

private:
    ImageWritingError(QString domain, int code)
        : m_domain(std::move(domain))
        , m_code(code)
    {
    }

    QString m_domain;
    int m_code;
    QString m_extension;
    QString m_fileName;
    QString m_systemReason;
    std::optional<PlatformFailure> m_missingModule;
};

} // namespace quillet
