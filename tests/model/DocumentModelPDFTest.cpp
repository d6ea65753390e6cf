// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"
#include "support/ShownPdfModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Counts the engine's messages from its making on.
class PopplerMessageCount {
public:
    PopplerMessageCount() : m_seen(PdfEngine::messageCount()) {}
    int take()
    {
        const quint64 now = PdfEngine::messageCount();
        const int count = int(now - m_seen);
        m_seen = now;
        return count;
    }

private:
    quint64 m_seen;
};

// A document whose cross-reference entries point nowhere, so poppler rebuilds the table and
// says so.
QByteArray pdfNeedingRepair()
{
    QByteArray pdf = makeNumberedPdf(3);
    const qsizetype table = pdf.lastIndexOf("\nxref\n");
    const qsizetype entries = pdf.indexOf('\n', table + 6) + 1 + 20; // past the free entry 0
    for (qsizetype entry = entries; pdf.mid(entry + 17, 3) == "n \n"; entry += 20)
        pdf.replace(entry, 10, "0000000001");
    return pdf;
}

} // namespace

TEST(DocumentModelPDF, ADamagedPdfIsParsedOnceWhenOpenedShownAndThumbnailed)
{
    PopplerMessageCount messages;
    ASSERT_TRUE(PdfDocument::fromData(pdfNeedingRepair()));
    const int onceOver = messages.take();
    ASSERT_GT(onceOver, 0);

    ShownPdfModel shown(pdfNeedingRepair());
    ASSERT_EQ(shown.model.openFiles().size(), 1);
    shown.model.requestThumbnail(shown.model.openFiles().front());
    QThreadPool::globalInstance()->waitForDone();
    processPendingEvents();
    ASSERT_TRUE(shown.waitForRenders());
    EXPECT_TRUE(shown.model.thumbnailCache().contains(shown.url));
    EXPECT_EQ(shown.view.document(), shown.model.pdfDocument(shown.url));
    EXPECT_EQ(messages.take(), onceOver);
}

TEST(DocumentModelPDF, APdfReadAheadIsNotWaitedForByOpenAndIsCountedAndSharedOnceWanted)
{
    PopplerMessageCount messages;
    ASSERT_TRUE(PdfDocument::fromData(pdfNeedingRepair()));
    const int onceOver = messages.take();

    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Early.pdf")));
    ASSERT_TRUE(writeFile(url.toLocalFile(), pdfNeedingRepair()));
    PdfDocument::preload(url);
    DocumentModel model;
    model.open({url});
    QSignalSpy recounted(&model, &DocumentModel::openFilesChanged);
    // Asked for while the file may still be being read: made from that same reading.
    model.requestThumbnail(model.openFiles().front());

    const std::shared_ptr<PdfDocument> document = model.pdfDocument(url);
    ASSERT_TRUE(document);
    EXPECT_EQ(model.openFiles().front().pageCount, 3);
    EXPECT_EQ(recounted.count(), 0); // told on the next turn, not while a viewer is being made
    processPendingEvents();
    EXPECT_EQ(recounted.count(), 1);
    QThreadPool::globalInstance()->waitForDone();
    processPendingEvents();
    EXPECT_TRUE(model.thumbnailCache().contains(url));
    EXPECT_EQ(model.pdfDocument(url), document);
    EXPECT_EQ(messages.take(), onceOver);
}
