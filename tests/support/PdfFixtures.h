// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PDFs made by the tests: pages of text drawn with QPdfWriter, rotations stored with qpdf.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace quillet::test {

// One page per entry, each line of text drawn on its own row, in points on the given page size.
QByteArray makePdf(const QList<QStringList>& pages, const QPageSize& size = QPageSize(QPageSize::A4));
// `count` A4 pages, each covered by a photo-like image of its own.
QByteArray makePhotoPdf(int count);
// One A4 page per colour, filled with it but for a white band 1 point high across its middle,
// which shows whether a print keeps detail.
QByteArray makeColouredPdf(const QList<QColor>& pages);
// `count` pages saying "Page N".
QByteArray makeNumberedPdf(int count);
// The same document with /Rotate set on each page (entries below 0 leave a page alone), or on
// the root of the page tree when `inherited` is set (first entry only).
QByteArray withStoredRotation(const QByteArray& pdf, const QList<int>& rotations, bool inherited = false);
// The /Rotate values qpdf reads, inherited ones included; an encrypted document is opened
// with `password`.
QList<int> storedRotations(const QByteArray& pdf, const QByteArray& password = {});

enum class PdfEncryption { aes256, rc4 };
// The document encrypted by qpdf; an empty user password opens it without asking, the owner's
// lifts its permissions. Without `allowsChanges` pages may not be assembled or modified.
QByteArray encryptedPdf(const QByteArray& pdf, PdfEncryption encryption, const char* userPassword,
                        const char* ownerPassword, bool allowsChanges = true);

// A PDF written byte by byte: the numbered objects in order (bodies between "obj" and "endobj";
// a null body leaves the object out of the file while the table still lists it at offset 0), a
// classic cross-reference table and the given trailer entries, e.g. "/Size 4/Root 1 0 R".
struct RawPdfObject {
    int number;
    QByteArray body;
};
QByteArray rawPdf(const QList<RawPdfObject>& objects, const QByteArray& trailer);

// Link annotations added to a document by qpdf. Rectangles are in points with a top-left
// origin on the page as stored (unrotated).
struct FixtureLink {
    enum class Kind { page, namedDestination, uri, javascriptAction, launchAction, otherFile };
    int page = 0;
    QRectF rect;
    Kind kind = Kind::page;
    int targetPage = 0;      // page and named destination links
    double targetTop = -1;   // from the page's top, in points; below 0 for none (/Fit)
    QString uri;             // uri links, and the file of launch and other-file links
};
// Named destinations are "chapter-N" for page N (1-based) of every page, at the page's top.
QByteArray withLinks(const QByteArray& pdf, const QList<FixtureLink>& links);

struct FixtureOutlineEntry {
    QString title;
    int targetPage = 0;
    QList<FixtureOutlineEntry> children;
};
QByteArray withOutline(const QByteArray& pdf, const QList<FixtureOutlineEntry>& entries);
// Page labels: each range starts at a page with a style ("r" roman, "D" decimal, none for a
// prefix alone) and a prefix.
struct FixtureLabelRange {
    int firstPage = 0;
    QByteArray style;
    QString prefix;
};
QByteArray withPageLabels(const QByteArray& pdf, const QList<FixtureLabelRange>& ranges);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace quillet::test
