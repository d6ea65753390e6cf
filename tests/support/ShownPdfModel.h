// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window model holding one PDF written into a temporary folder, shown in a real PdfView that
// the model knows as its page view and whose window its host names.

#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfRenderBudget.h"
#include "viewers/pdf/PdfView.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"
#include "support/TestDocumentHost.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quillet::test {

struct ShownPdfModel {
    explicit ShownPdfModel(const QByteArray& pdf, const QString& name = QStringLiteral("Report.pdf"))
        : url(QUrl::fromLocalFile(folder.filePath(name)))
    {
        EXPECT_TRUE(writeFile(url.toLocalFile(), pdf));
        model.open({url});
        view.resize(500, 700);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setDocument(model.pdfDocument(url));
        model.attachPdfPageView(&view);
    }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // Until every render the view has asked for is back; false on time-out.
    bool waitForRenders()
    {
        processPendingEvents(); // the view asks for its renders on a zero-delay timer
        return waitUntil([this] { return view.pendingRenderCount() == 0 && PdfRenderBudget::shared().renderCount() == 0; },
                         10000);
    }

    QTemporaryDir folder;
    QUrl url;
    DocumentModel model;
    PdfView view;
    TestDocumentHost host{model, &view};
};

} // namespace quillet::test
