#pragma once
// The failure ImageLoading::write returns. Encoding failures carry the domain
// "Quillet.ImageWriting" and codes 1–4; failures of putting the bytes on disk carry the
// domain "POSIX" with the errno value (0 when the system gave none). The description is the
// text shown to the user.

#include <QString>

namespace quillet {

class ImageWritingError {
public:
    static inline const QString domainName = QStringLiteral("Quillet.ImageWriting");
    static inline const QString fileDomainName = QStringLiteral("POSIX");

    enum Code { unsupportedType = 1, encoderUnavailable = 2, encodingFailed = 3, tooLargeForType = 4 };

    ImageWritingError(QString domain, int code, QString localizedDescription);

    static ImageWritingError unsupported(const QString& extensionAsWritten);
    static ImageWritingError noEncoder();
    static ImageWritingError encodingDidNotComplete();
    // An image read by tiles, in a format whose encoder needs it whole.
    static ImageWritingError tooLargeFor(const QString& extensionAsWritten);
    // A failure of writing `fileName`, described from errno (systemReason is the fallback).
    static ImageWritingError fileError(int posixError, const QString& fileName, const QString& systemReason);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& localizedDescription() const { return m_description; }

private:
    QString m_domain;
    int m_code;
    QString m_description;
};

} // namespace quillet
