// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PdfFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace quillet::test {

// Builds the PDFs that tests need in memory and returns them as byte arrays. Some functions draw
// pages with QPdfWriter, rawPdf writes objects and the cross-reference table by hand, and the rest
// open finished bytes with qpdf to read them or to write a changed copy, so calls can be chained.
// Encryption with a user password belongs last in such a chain, because the other changing
// functions open their input without one. Page indexes are 0-based, and link positions given from
// the top left are turned into PDF's bottom-left coordinates on the way in.
QByteArray makePdf(const QList<QStringList>& pages, const QPageSize& size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the painter, then the writer, before bytes is returned; ending
        // the painter is what completes the PDF in the buffer.
        QPdfWriter writer(&buffer);
        writer.setPageSize(size);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, and with zero margins the origin is
        // the page's corner.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font("DejaVu Sans");
        font.setPixelSize(14);
        painter.setFont(font);
        for (qsizetype p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            // Baselines run 60, 90, 120 and so on. Nothing wraps or moves to a new page, so on A4,
            // 842 points high, a 28th line would land at 60 + 27 × 30 = 870, off the page.
            double y = 60;
            for (const QString& line : pages[p]) {
                painter.drawText(QPointF(50, y), line);
                y += 30;
            }
        }
    }
    return bytes;
}

QByteArray makeColouredPdf(const QList<QColor>& pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (qsizetype p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            // A4 is 595 × 842 points. The fill has to come first, or it would cover the band,
            // which spans 420 to 421.
            painter.fillRect(QRectF(0, 0, 595, 842), pages[p]);
            painter.fillRect(QRectF(0, 420, 595, 1), Qt::white);
        }
    }
    return bytes;
}

QByteArray makePhotoPdf(int count)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int p = 0; p < count; ++p) {
            if (p > 0)
                writer.newPage();
            QImage photo(300, 420, QImage::Format_RGB32);
            // The pixels depend on position and page alone, so each run gives the same image. At x
            // 10, y 20 on page index 1, red is 70 + 40 = 110, green 60 and blue (10 ^ 20) × 5 =
            // 150. The page shifts only red, which repeats after 32 pages because 32 × 40 is a
            // multiple of 256.
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x)
                    photo.setPixel(x, y, qRgb((x * 7 + p * 40) & 0xff, (y * 3) & 0xff, ((x ^ y) * 5) & 0xff));
            painter.drawImage(QRectF(0, 0, 595, 842), photo);
        }
    }
    return bytes;
}

// Bodies and trailer go in unchecked, so the caller answers for /Size, /Root and any stream
// lengths.
QByteArray rawPdf(const QList<RawPdfObject>& objects, const QByteArray& trailer)
{
    QByteArray out("%PDF-1.4\n");
    QMap<int, qsizetype> offsets;
    int highest = 0;
    for (const RawPdfObject& object : objects) {
        highest = std::max(highest, object.number);
        // Registering the number before the null test keeps a left-out object in the table.
        // isNull, unlike isEmpty, still lets an empty body be written.
        offsets.insert(object.number, 0);
        if (object.body.isNull())
            continue;
        // Taken before the object is appended, so it points at the object's number; the 9-byte
        // header puts the first object at 9.
        offsets[object.number] = out.size();
        out += QByteArray::number(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(highest + 1) + "\n0000000000 65535 f \n";
    // Readers find an entry by its index, so each must be exactly 20 bytes, hence the zero padding
    // and the space before the newline. Numbers absent from the list become free entries: objects
    // 1 and 3 alone still give a table of 4.
    for (int n = 1; n <= highest; ++n) {
        if (offsets.contains(n))
            out += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
        else
            out += "0000000000 65535 f \n";
    }
    out += "trailer\n<<" + trailer + ">>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

QByteArray makeNumberedPdf(int count)
{
    QList<QStringList> pages;
    for (int i = 1; i <= count; ++i)
        pages.append({ QStringLiteral("Page %1").arg(i) });
    return makePdf(pages);
}

QByteArray withStoredRotation(const QByteArray& pdf, const QList<int>& rotations, bool inherited)
{
    QPDF doc;
    // qpdf reads from this memory without copying it and loads objects as needed, so pdf must stay
    // alive until the new document is written.
    doc.processMemoryFile("fixture.pdf", pdf.constData(), size_t(pdf.size()));
    if (inherited) {
        // An empty list stores 0 here. A page with its own /Rotate still overrides the inherited
        // one.
        doc.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotations.value(0)));
    } else {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
        // Stops at the shorter of the two lists: {90, -1} on three pages turns the first and
        // leaves the others as they were.
        for (size_t i = 0; i < pages.size() && qsizetype(i) < rotations.size(); ++i) {
            if (rotations[qsizetype(i)] >= 0)
                pages[i].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotations[qsizetype(i)]));
        }
    }
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.write();
    // The writer gives up ownership of the buffer, so it is freed here, after the return has
    // copied its bytes.
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

QList<int> storedRotations(const QByteArray& pdf, const QByteArray& password)
{
    QPDF doc;
    doc.processMemoryFile("check.pdf", pdf.constData(), size_t(pdf.size()), password.constData());
    QList<int> result;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        // Looks up through the parent nodes; false asks for the value without first copying a
        // shared one into the page.
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        result.append(rotate.isInteger() ? int(rotate.getIntValue()) : 0);
    }
    return result;
}

QByteArray encryptedPdf(const QByteArray& pdf, PdfEncryption encryption, const char* userPassword,
                        const char* ownerPassword, bool allowsChanges)
{
    QPDF doc;
    doc.processMemoryFile("plain.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    // Encryption must be set before write(). Accessibility, text extraction and full printing stay
    // allowed in both branches; allowsChanges governs assembly, annotations, form filling and
    // other modification.
    if (encryption == PdfEncryption::aes256)
        writer.setR6EncryptionParameters(userPassword, ownerPassword, true, true, allowsChanges, allowsChanges,
                                         allowsChanges, allowsChanges, qpdf_r3p_full, true);
    else
        writer.setR3EncryptionParametersInsecure(userPassword, ownerPassword, true, true, allowsChanges,
                                                 allowsChanges, allowsChanges, allowsChanges, qpdf_r3p_full);
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

namespace {

QByteArray written(QPDF& doc)
{
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

// Callers compute height minus distance from the top, which is right for a media box whose lower
// edge is at 0. Rotation is not considered.
double pageHeight(QPDFPageObjectHelper& page)
{
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    return box.ury - box.lly;
}

// page is used as an index unchecked, so it must name an existing page.
QPDFObjectHandle destinationArray(std::vector<QPDFPageObjectHelper>& pages, int page, double top)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    array.appendItem(pages[size_t(page)].getObjectHandle());
    if (top < 0) {
        array.appendItem(QPDFObjectHandle::newName("/Fit"));
        return array;
    }
    array.appendItem(QPDFObjectHandle::newName("/XYZ"));
    array.appendItem(QPDFObjectHandle::newNull());
    // The top is measured from the bottom in PDF: 100 points down an 842-point page becomes 742.
    // The nulls around it leave the viewer's left position and zoom unchanged.
    array.appendItem(QPDFObjectHandle::newReal(pageHeight(pages[size_t(page)]) - top, 2));
    array.appendItem(QPDFObjectHandle::newNull());
    return array;
}

} // namespace

QByteArray withLinks(const QByteArray& pdf, const QList<FixtureLink>& links)
{
    QPDF doc;
    doc.processMemoryFile("links.pdf", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    for (size_t i = 0; i < pages.size(); ++i) {
        names.appendItem(QPDFObjectHandle::newString("chapter-" + std::to_string(i + 1)));
        names.appendItem(destinationArray(pages, int(i), 0));
    }
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Names", names);
    QPDFObjectHandle nameDictionary = QPDFObjectHandle::newDictionary();
    nameDictionary.replaceKey("/Dests", doc.makeIndirectObject(tree));
    // Replaces the document's whole name dictionary, along with anything it held before.
    doc.getRoot().replaceKey("/Names", nameDictionary);

    for (const FixtureLink& link : links) {
        QPDFPageObjectHelper& page = pages[size_t(link.page)];
        const double height = pageHeight(page);
        QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
        annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
        // Flipping the y axis swaps the edges, so the rectangle's bottom gives the lower y: 100 to
        // 120 from the top of an 842-point page becomes 722 to 742.
        annotation.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                           link.rect.left(), height - link.rect.bottom(), link.rect.right(),
                                           height - link.rect.top())));
        QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
        const std::string target = link.uri.toStdString();
        switch (link.kind) {
        case FixtureLink::Kind::page:
            annotation.replaceKey("/Dest", destinationArray(pages, link.targetPage, link.targetTop));
            break;
        case FixtureLink::Kind::namedDestination:
            // Only the name is stored, so targetTop plays no part, and a targetPage past the end
            // gives a name that leads nowhere.
            annotation.replaceKey("/Dest", QPDFObjectHandle::newString("chapter-" + std::to_string(link.targetPage + 1)));
            break;
        case FixtureLink::Kind::uri:
            action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
            action.replaceKey("/URI", QPDFObjectHandle::newString(target));
            break;
        case FixtureLink::Kind::javascriptAction:
            action.replaceKey("/S", QPDFObjectHandle::newName("/JavaScript"));
            action.replaceKey("/JS", QPDFObjectHandle::newString("app.alert('hi')"));
            break;
        case FixtureLink::Kind::launchAction:
            action.replaceKey("/S", QPDFObjectHandle::newName("/Launch"));
            action.replaceKey("/F", QPDFObjectHandle::newString(target));
            break;
        case FixtureLink::Kind::otherFile:
            action.replaceKey("/S", QPDFObjectHandle::newName("/GoToR"));
            action.replaceKey("/F", QPDFObjectHandle::newString(target));
            // A destination in another file names its page by 0-based number, as there is no page
            // object here to refer to.
            action.replaceKey("/D", QPDFObjectHandle::parse("[0 /Fit]"));
            break;
        }
        // Page and named links leave the action empty and carry /Dest instead; an annotation may
        // not have both.
        if (action.getKeys().size() > 0)
            annotation.replaceKey("/A", action);
        QPDFObjectHandle pageObject = page.getObjectHandle();
        // Existing annotations are kept. The handle from getKey shares the page's array, so
        // appending to it changes the page itself.
        if (!pageObject.getKey("/Annots").isArray())
            pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray());
        pageObject.getKey("/Annots").appendItem(doc.makeIndirectObject(annotation));
    }
    return written(doc);
}

namespace {

// The entries as outline items under `parent`; returns the first and last, counting them all.
std::pair<QPDFObjectHandle, QPDFObjectHandle> outlineItems(QPDF& doc, std::vector<QPDFPageObjectHelper>& pages,
                                                            const QList<FixtureOutlineEntry>& entries,
                                                            QPDFObjectHandle parent, int& count)
{
    // Both stay uninitialised for an empty list; the recursion below avoids that case by testing
    // children first.
    QPDFObjectHandle first;
    QPDFObjectHandle previous;
    for (const FixtureOutlineEntry& entry : entries) {
        // Items refer to their parent and siblings in both directions, so they must be indirect
        // objects; direct ones could not form such cycles.
        QPDFObjectHandle item = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
        ++count;
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title.toStdString()));
        item.replaceKey("/Parent", parent);
        item.replaceKey("/Dest", destinationArray(pages, entry.targetPage, 0));
        if (!entry.children.isEmpty()) {
            // Collects descendants at every depth: two children, one with a child of its own, give
            // 3. A positive /Count also marks the item as open.
            int below = 0;
            const auto [childFirst, childLast] = outlineItems(doc, pages, entry.children, item, below);
            item.replaceKey("/First", childFirst);
            item.replaceKey("/Last", childLast);
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
            count += below;
        }
        // Links neighbours both ways, so the first item has no /Prev and the last no /Next.
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        } else {
            first = item;
        }
        previous = item;
    }
    return {first, previous};
}

} // namespace

QByteArray withOutline(const QByteArray& pdf, const QList<FixtureOutlineEntry>& entries)
{
    QPDF doc;
    doc.processMemoryFile("outline.pdf", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    // Created before the items because the top-level ones need it as their /Parent.
    QPDFObjectHandle outlines = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    int count = 0;
    const auto [first, last] = outlineItems(doc, pages, entries, outlines, count);
    outlines.replaceKey("/First", first);
    outlines.replaceKey("/Last", last);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    doc.getRoot().replaceKey("/Outlines", outlines);
    return written(doc);
}

QByteArray withPageLabels(const QByteArray& pdf, const QList<FixtureLabelRange>& ranges)
{
    QPDF doc;
    doc.processMemoryFile("labels.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    // Keys and labels alternate in the order given, so ranges must come sorted by firstPage,
    // starting at 0. Without a start value each range counts from 1: "r" at 0 and "D" at 4 label
    // the pages i, ii, iii, iv, 1, 2.
    for (const FixtureLabelRange& range : ranges) {
        nums.appendItem(QPDFObjectHandle::newInteger(range.firstPage));
        QPDFObjectHandle label = QPDFObjectHandle::newDictionary();
        if (!range.style.isEmpty())
            label.replaceKey("/S", QPDFObjectHandle::newName("/" + range.style.toStdString()));
        if (!range.prefix.isEmpty())
            label.replaceKey("/P", QPDFObjectHandle::newUnicodeString(range.prefix.toStdString()));
        nums.appendItem(label);
    }
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", nums);
    doc.getRoot().replaceKey("/PageLabels", labels);
    return written(doc);
}

// Replaces an existing file's content; a failed open or a short write gives false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives an empty array, just as an empty file does.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quillet::test
