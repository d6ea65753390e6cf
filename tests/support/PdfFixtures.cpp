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

QByteArray makePdf(const QList<QStringList>& pages, const QPageSize& size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(size);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font("DejaVu Sans");
        font.setPixelSize(14);
        painter.setFont(font);
        for (qsizetype p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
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
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x)
                    photo.setPixel(x, y, qRgb((x * 7 + p * 40) & 0xff, (y * 3) & 0xff, ((x ^ y) * 5) & 0xff));
            painter.drawImage(QRectF(0, 0, 595, 842), photo);
        }
    }
    return bytes;
}

QByteArray rawPdf(const QList<RawPdfObject>& objects, const QByteArray& trailer)
{
    QByteArray out("%PDF-1.4\n");
    QMap<int, qsizetype> offsets;
    int highest = 0;
    for (const RawPdfObject& object : objects) {
        highest = std::max(highest, object.number);
        offsets.insert(object.number, 0);
        if (object.body.isNull())
            continue;
        offsets[object.number] = out.size();
        out += QByteArray::number(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(highest + 1) + "\n0000000000 65535 f \n";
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
    doc.processMemoryFile("fixture.pdf", pdf.constData(), size_t(pdf.size()));
    if (inherited) {
        doc.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotations.value(0)));
    } else {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
        for (size_t i = 0; i < pages.size() && qsizetype(i) < rotations.size(); ++i) {
            if (rotations[qsizetype(i)] >= 0)
                pages[i].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotations[qsizetype(i)]));
        }
    }
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

QList<int> storedRotations(const QByteArray& pdf, const QByteArray& password)
{
    QPDF doc;
    doc.processMemoryFile("check.pdf", pdf.constData(), size_t(pdf.size()), password.constData());
    QList<int> result;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quillet::test
