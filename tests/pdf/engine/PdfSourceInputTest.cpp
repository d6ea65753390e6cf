// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfSource.h"
#include "pdf/engine/PdfSourceInput.h"
#include "support/PdfFixtures.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

struct Parsed {
    QByteArray written;
    size_t warnings = 0;
};

// The document as qpdf writes it back after parsing, with a fixed identifier so two parses of
// the same file compare byte for byte.
Parsed writtenBack(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return {QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize())),
            pdf.getWarnings().size()};
}

Parsed parsedInMemory(const QByteArray& bytes)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("document.pdf", bytes.constData(), size_t(bytes.size()));
    return writtenBack(pdf);
}

Parsed parsedFromSource(const PdfSource& source)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    processPdfSource(pdf, source, nullptr);
    return writtenBack(pdf);
}

} // namespace

// qpdf parses through the source's reads exactly as it parses the bytes in memory: a file of
// many blocks, and one whose cross-reference offset is wrong, so qpdf scans it line by line.
TEST(PdfSourceInput, QpdfReadsTheSourceAsItReadsTheBytesInMemory)
{
    const QByteArray intact = makeNumberedPdf(1500);
    ASSERT_GT(intact.size(), 1 << 20);
    QByteArray misplaced = intact;
    const qsizetype at = misplaced.lastIndexOf("startxref\n") + qsizetype(sizeof "startxref\n") - 1;
    misplaced.replace(at, 1, "1");

    struct Case {
        QByteArray bytes;
        bool damaged;
    };
    QTemporaryDir dir;
    for (const auto& [bytes, damaged] : {Case{intact, false}, Case{misplaced, true}}) {
        const Parsed expected = parsedInMemory(bytes);
        EXPECT_EQ(expected.warnings > 0, damaged);
        const QString path = dir.filePath(QStringLiteral("document.pdf"));
        ASSERT_TRUE(writeFile(path, bytes));
        const std::shared_ptr<const PdfSource> sources[] = {PdfSource::fromMemory(bytes), PdfSource::fromFile(path)};
        for (const std::shared_ptr<const PdfSource>& source : sources) {
            ASSERT_TRUE(source);
            const Parsed parsed = parsedFromSource(*source);
            EXPECT_EQ(parsed.warnings, expected.warnings);
            EXPECT_TRUE(parsed.written == expected.written);
        }
    }
}
