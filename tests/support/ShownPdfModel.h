#pragma once
// A window model holding one PDF written into a temporary folder, shown in a real PdfView that
// the model knows as its page view and whose window its host names.

#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfView.h"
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

    QTemporaryDir folder;
    QUrl url;
    DocumentModel model;
    PdfView view;
    TestDocumentHost host{model, &view};
};

} // namespace quillet::test
