// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PDF document: pages with their rotations, text search, its bytes and atomic writing.
// The file stays open while the document lives, so it may vanish or be replaced while it is
// shown; one changed in place by another program can no longer be saved from.
// Pages, rotations and search belong to the thread that uses the document (the main thread);
// background work takes engine(), which is thread-safe, with a copy of the rotations it needs.
// Nothing outside src/pdf sees the PDF libraries. Nothing here words a failure for the user:
// what fails says why as a PdfFailure (or, for a page export, a PDFImageExportError).

#include "pdf/PdfEngine.h"
#include "pdf/PdfLink.h"
#include "pdf/PdfSelection.h"
#include "pdf/PdfFailure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <future>
#include <memory>
#include <optional>

namespace quillet {

class PdfPage;

class PdfDocument {
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // None when the file or the bytes are not a readable PDF, or are encrypted and `password`
    // (user or owner; empty for none) does not open them: then *passwordRefused is set; none also
    // when no page loads. Every engine instance of the document uses the same password.
    static std::shared_ptr<PdfDocument> open(const QUrl& fileURL, const QByteArray& password = {},
                                             bool* passwordRefused = nullptr);
    static std::shared_ptr<PdfDocument> fromData(const QByteArray& bytes, const QByteArray& password = {},
                                                 bool* passwordRefused = nullptr);
    // Starts reading the file on the pool, for the next takePreloading() to take.
    static void preload(const QUrl& fileURL);
    // The reading preload() started, not waited for, when it is of that file (its result is none
    // when the file gave no document); either way it is no longer there for the next caller.
    static std::optional<std::shared_future<std::shared_ptr<PdfDocument>>> takePreloading(const QUrl& fileURL);

    QUrl documentURL() const; // empty for a document made from bytes
    int pageCount() const;
    // None when out of range. Pages live as long as their document.
    PdfPage* page(int index) const;
    // The same when the page's facts (size, stored rotation) have been read; none rather than
    // reading the file, which engine()->readPageInfos() does off the main thread.
    PdfPage* knownPage(int index) const;
    // -1 for a page of another document (or none).
    int index(const PdfPage* page) const;
    // Turns every page by `degrees` (a multiple of 90) at once, reading none of them.
    void rotateAllPages(int degrees);

    // Every case-insensitive match, in document order, in page space as each page is displayed
    // now. Page texts are extracted on the first search and kept.
    QList<PdfSelection> findString(const QString& text) const;
    // The same matches in unrotated page space; any thread. displayed() places them on the pages
    // as they are turned now, as findString() gives them.
    QList<PdfSelection> findStringUnrotated(const QString& text) const;
    QList<PdfSelection> displayed(QList<PdfSelection> unrotated) const;
    // Extracts every page's text not extracted yet, for a later search; any thread. What its
    // poppler documents and threads held is given back once the view showing it is idle.
    void extractAllText() const;
    // Whether every page's text has been extracted, so a search only matches; any thread.
    bool isTextExtracted() const;

    // A page's text with a box for each character (see PdfPageText), extracted when first asked
    // for and kept; any thread. knownPageText() is the same once extracted, none before.
    PdfPageText pageText(int index) const;
    std::optional<PdfPageText> knownPageText(int index) const;
    // A page's links in unrotated page space, read when first asked for and kept; any thread.
    QList<PdfLink> links(int index) const;
    std::optional<QList<PdfLink>> knownLinks(int index) const;
    // The outline, read when first asked for and kept; any thread. knownOutline() is the same
    // once read, none before.
    QList<PdfOutlineItem> outline() const;
    std::optional<QList<PdfOutlineItem>> knownOutline() const;
    // The label printed on a page, and the page of a label (-1 for none).
    QString pageLabel(int index) const;
    int pageIndexForLabel(const QString& label) const;

    // Encrypted with a password: snapshots and written files keep the encryption.
    bool isEncrypted() const;

    // The whole document with the current page rotations; empty when it cannot be produced.
    QByteArray dataRepresentation(PdfFailure* failure = nullptr) const;
    // Replaces the file (or a symbolic link's target) atomically, keeping its permissions; false
    // with the failure when it cannot be written, leaving the old file as it was.
    bool write(const QString& path, PdfFailure* failure = nullptr) const;

    // The renderer and text source over the document as opened, for background work.
    std::shared_ptr<const PdfEngine> engine() const;

    struct Private;

private:
    explicit PdfDocument(std::unique_ptr<Private> d);
    static std::shared_ptr<PdfDocument> over(std::shared_ptr<PdfEngine> engine, const QUrl& url);
    std::unique_ptr<Private> d;
};

} // namespace quillet
