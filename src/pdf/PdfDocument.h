#pragma once
// A PDF document: pages, rotations, text search, a byte snapshot and atomic writing.
// Created on any thread; one instance must not be used from two threads at once (workers open
// their own from dataRepresentation()). Nothing outside src/pdf sees the PDF libraries.

#include "pdf/PdfSelection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace quillet {

class PdfPage;

class PdfDocument {
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // None when the file or the bytes are not a readable PDF (or need a password).
    static std::shared_ptr<PdfDocument> open(const QUrl& fileURL);
    static std::shared_ptr<PdfDocument> fromData(const QByteArray& bytes);

    QUrl documentURL() const; // empty for a document made from bytes
    int pageCount() const;
    // None when out of range. Pages live as long as their document.
    PdfPage* page(int index) const;
    // -1 for a page of another document.
    int index(const PdfPage* page) const;

    // Every case-insensitive match, in document order.
    QList<PdfSelection> findString(const QString& text) const;

    // The whole document with the current page rotations.
    QByteArray dataRepresentation() const;
    // Replaces the file atomically; false (with a reason) when it cannot be written.
    bool write(const QString& path, QString* errorText = nullptr) const;

    struct Private;

private:
    explicit PdfDocument(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace quillet
