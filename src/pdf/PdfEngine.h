// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PDF engine: a PDF's source (its bytes in memory, or the file kept open) with each page's
// facts read when first asked for (unrotated crop-box size, rotation stored in the file) and a
// pool of poppler documents reading that source (with the password of an encrypted one, kept in
// memory only), one lent to each concurrent caller while parsing the file anew costs less than
// waiting for one, and few kept when idle. Thread-safe; nothing above it sees poppler.

#include "pdf/PdfLink.h"
#include "platform/PlatformFailure.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

namespace quillet {

// A page's text, one box per character in unrotated page space (points, top-left origin);
// separators inserted between words and at line ends have a null box.
struct PdfPageText {
    QString text;
    QList<QRectF> boxes;
};

class PdfSource;
struct PdfFailure;

// Made by the PDF engine module (pdf/PdfEngineModule.h), whose poppler documents do the work;
// without the module no engine can be made, and unavailableReason() says why.
class PdfEngine {
public:
    struct PageInfo {
        QSizeF size;      // unrotated crop box
        int rotation = 0; // as stored in the file: 0, 90, 180 or 270
    };

    // None when the source is not a readable PDF, or is encrypted and `password` (the user or
    // the owner password; empty for none) does not open it: then *passwordRefused is set;
    // none also when no page loads, or the engine module is not there.
    static std::shared_ptr<PdfEngine> create(std::shared_ptr<const PdfSource> source,
                                             const QByteArray& password = {}, bool* passwordRefused = nullptr);
    // How many messages about damaged files the engine has given in this process (they go to the
    // standard error stream only when the environment variable QUILLET_PDF_MESSAGES is set), so
    // a caller can tell how often a file was parsed. Any thread.
    static quint64 messageCount();
    // Why no engine can be made at all (the module could not be loaded); none when engines can
    // be made.
    static std::optional<PlatformFailure> unavailableReason();
    virtual ~PdfEngine();

    // The whole document as opened, read when asked for; none with the failure when the file
    // was changed in place since, or cannot be read.
    std::optional<QByteArray> bytes(PdfFailure* failure = nullptr) const;
    // What opened the bytes, for whoever opens them again (export, rewriting); never logged.
    const QByteArray& password() const { return m_password; }
    bool isEncrypted() const { return m_encrypted; }
    int pageCount() const { return m_pageCount; }
    // Read from the file on first use and kept; an empty size for a page that cannot be loaded.
    virtual PageInfo pageInfo(int index) const = 0;
    // The same when it has been read already; none rather than reading the file.
    virtual std::optional<PageInfo> knownPageInfo(int index) const = 0;
    // Reads the facts of the pages in [first, last) not read yet, in one go. Callers at the same
    // time read each page once; renders asking for a poppler document meanwhile go first.
    virtual void readPageInfos(int first, int last) const = 0;

    // The page turned to the given rotation (degrees clockwise, a multiple of 90). A null image
    // when the index is out of range or poppler cannot render it.
    virtual QImage render(int pageIndex, int rotation, double dpiX, double dpiY) const = 0;
    // The turned page rendered to fit `size` (points) times devicePixelRatio, tagged with it.
    QImage thumbnail(int pageIndex, int rotation, const QSizeF& size, double devicePixelRatio = 1) const;
    // Only `region` (in pixels of the turned page at that resolution) of the same image.
    virtual QImage renderRegion(int pageIndex, int rotation, double dpi, const QRect& region) const = 0;
    virtual PdfPageText extractText(int pageIndex) const = 0;
    // The page's links into this document or to an address, in unrotated page space.
    virtual QList<PdfLink> links(int pageIndex) const = 0;
    // The document's outline, at most maximumOutlineItems entries on maximumOutlineDepth levels.
    virtual QList<PdfOutlineItem> outline() const = 0;
    static constexpr int maximumOutlineItems = 20000;
    static constexpr int maximumOutlineDepth = 32;
    // The label printed on a page ("iv", "A-3"); its number when the document gives none.
    virtual QString pageLabel(int pageIndex) const = 0;
    // The page labelled `label`, or -1.
    virtual int pageIndexForLabel(const QString& label) const = 0;

    // Poppler documents made so far and not dropped, lent out or idle. A burst of parallel work
    // leaves at most a couple idle; releaseIdleInstances() drops all idle ones but one
    // and gives the memory the pool threads freed back to the system.
    virtual int instanceCount() const = 0;
    virtual void releaseIdleInstances() const = 0;
    // Page renders done so far (whole pages and regions alike).
    virtual int renderCount() const = 0;

protected:
    PdfEngine(std::shared_ptr<const PdfSource> source, const QByteArray& password, bool encrypted, int pageCount);

private:
    const std::shared_ptr<const PdfSource> m_source;
    const QByteArray m_password;
    const bool m_encrypted;
    const int m_pageCount;
};

// Maps unrotated page space onto the page as displayed at `rotation` (and back with inverted()).
QTransform pdfDisplayTransform(const QSizeF& unrotatedSize, int rotation);
int normalizedPdfRotation(int degrees);

} // namespace quillet
