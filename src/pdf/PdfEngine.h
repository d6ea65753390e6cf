#pragma once
// The poppler adapter: a PDF's byte snapshot with the page facts read once (unrotated crop-box
// size, rotation stored in the file) and a pool of poppler documents opened from those bytes
// (with the password of an encrypted one, kept in memory only), one lent to each concurrent
// caller and few kept when idle (each holds its own parsed objects and caches). Thread-safe;
// nothing above it sees poppler.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <memory>

namespace quillet {

// A page's text, one box per character in unrotated page space (points, top-left origin);
// separators inserted between words and at line ends have a null box.
struct PdfPageText {
    QString text;
    QList<QRectF> boxes;
};

class PdfEngine {
public:
    struct PageInfo {
        QSizeF size;      // unrotated crop box
        int rotation = 0; // as stored in the file: 0, 90, 180 or 270
    };

    // None when the bytes are not a readable PDF, or are encrypted and `password` (the user or
    // the owner password; empty for none) does not open them: then *passwordRefused is set;
    // none also when no page loads.
    static std::shared_ptr<PdfEngine> create(const QByteArray& bytes, const QByteArray& password = {},
                                             bool* passwordRefused = nullptr);
    ~PdfEngine();

    const QByteArray& bytes() const { return m_bytes; }
    // What opened the bytes, for whoever opens them again (export, rewriting); never logged.
    const QByteArray& password() const { return m_password; }
    bool isEncrypted() const { return m_encrypted; }
    int pageCount() const { return int(m_pages.size()); }
    PageInfo pageInfo(int index) const { return m_pages.value(index); }

    // The page turned to the given rotation (degrees clockwise, a multiple of 90). A null image
    // when the index is out of range or poppler cannot render it.
    QImage render(int pageIndex, int rotation, double dpiX, double dpiY) const;
    // Only `region` (in pixels of the turned page at that resolution) of the same image.
    QImage renderRegion(int pageIndex, int rotation, double dpi, const QRect& region) const;
    PdfPageText extractText(int pageIndex) const;

    // Poppler documents made so far and not dropped, lent out or idle. A burst of parallel work
    // leaves at most a couple idle; releaseIdleInstances() drops all idle ones but one.
    int instanceCount() const;
    void releaseIdleInstances() const;
    // Page renders done so far (whole pages and regions alike).
    int renderCount() const;

    struct Pool;

private:
    PdfEngine() = default;
    QImage renderSlice(int pageIndex, int rotation, double dpiX, double dpiY, const QRect& region) const;
    QByteArray m_bytes;
    QByteArray m_password;
    bool m_encrypted = false;
    QList<PageInfo> m_pages;
    std::unique_ptr<Pool> m_pool;
};

// Maps unrotated page space onto the page as displayed at `rotation` (and back with inverted()).
QTransform pdfDisplayTransform(const QSizeF& unrotatedSize, int rotation);
int normalizedPdfRotation(int degrees);

} // namespace quillet
