// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "viewers/pdf/PdfView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/TestDocumentHost.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"
#include "support/Saving.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// A window model holding one encrypted PDF, unlocked through the password question when it
// has a user password, and shown in a page view.
struct LockedPdfWindow {
    // Writes the file, opens it, and asks for the password only if the model has no document for
    // it yet. A PDF with an empty user password opens straight away, and then the given password
    // goes unused.
    LockedPdfWindow(const QByteArray& pdf, const char* password)
        : url(QUrl::fromLocalFile(folder.filePath("locked.pdf")))
    {
        // ASSERT macros return from the function and can't be used in a constructor. A failed step
        // is therefore recorded while construction carries on, so tests that need the document
        // check it themselves.
        EXPECT_TRUE(writeFile(url.toLocalFile(), pdf));
        model.open({url});
        if (!model.pdfDocument(url)) {
            EXPECT_TRUE(model.needsPDFPassword(url));
            services->textAnswers.enqueue(QString::fromUtf8(password));
            // Left empty until the callback runs, which tells an answer still to come from a
            // refusal.
            std::optional<bool> unlocked;
            model.askForPDFPassword(url, [&unlocked](bool answer) { unlocked = answer; });
            EXPECT_TRUE(waitUntil([&] { return unlocked.has_value(); }));
            EXPECT_TRUE(unlocked.value_or(false));
        }
        view.resize(500, 700);
        view.setDocument(model.pdfDocument(url));
        model.attachPdfPageView(&view);
    }

    // The order of these members matters. folder must exist before url is built from it, and
    // destruction runs backwards, so host and view go before the model, and the model before the
    // services and the folder.
    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QUrl url;
    DocumentModel model;
    PdfView view;
    TestDocumentHost host{model, &view};
};

// Whether any shared thumbnail names this file.
bool sharedThumbnailExists(const QUrl& url)
{
    // The freedesktop thumbnail standard names a thumbnail after the MD5 of the file's URI, in
    // hexadecimal.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Md5).toHex());
    // The search covers subfolders, since thumbnails are sorted into folders by size. It relies on
    // XDG_CACHE_HOME being set, and a missing folder counts as no thumbnail.
    QDirIterator files(qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (files.next().contains(name))
            return true;
    }
    return false;
}

} // namespace

TEST(DocumentModelPDFPassword, ALockedPdfIsRotatedAndSavedWithItsEncryptionAndNeverShared)
{
    LockedPdfWindow w(encryptedPdf(makeNumberedPdf(2), PdfEncryption::aes256, "secret", "owner"), "secret");
    ASSERT_TRUE(w.view.document());
    w.model.rotate();
    ASSERT_TRUE(test::saveAndWait(w.model));

    // Opening without a password has to fail, which shows that the save kept the encryption.
    EXPECT_FALSE(PdfDocument::open(w.url)) << "still locked";
    const std::shared_ptr<PdfDocument> reread = PdfDocument::open(w.url, "secret");
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->page(0)->rotation(), 90);
    EXPECT_EQ(reread->page(1)->rotation(), 90);

    w.model.requestThumbnail(w.model.openFiles()[0]);
    // The thumbnail is made on the pool and delivered through the event loop, so both must be
    // drained before the caches are examined.
    QThreadPool::globalInstance()->waitForDone();
    processPendingEvents();
    // The thumbnail in the model's own cache proves that one was made. Otherwise the missing
    // shared file could simply mean that nothing had run.
    EXPECT_TRUE(w.model.thumbnailCache().contains(w.url));
    EXPECT_FALSE(sharedThumbnailExists(w.url));
}

TEST(DocumentModelPDFPassword, APdfWhosePermissionsForbidChangesIsNotSaved)
{
    // The user password is empty, so the file can be read without asking, while the last argument
    // withholds the permission to change it.
    const QByteArray original = encryptedPdf(makeNumberedPdf(2), PdfEncryption::rc4, "", "owner", false);
    LockedPdfWindow w(original, "");
    EXPECT_TRUE(w.services->textPrompts.isEmpty()) << "an owner password alone asks nothing";
    w.model.rotate();
    EXPECT_FALSE(test::saveAndWait(w.model));
    EXPECT_EQ(w.model.errorMessage(), QStringLiteral("无法存储「locked.pdf」：此 PDF 不允许修改"));
    // The refused save leaves the rotation in the window as an unsaved edit and the file byte for
    // byte as it was.
    EXPECT_TRUE(w.model.isCurrentDocumentEdited());
    EXPECT_EQ(readFile(w.url.toLocalFile()), original);
}

TEST(DocumentModelPDFPassword, ALockedPdfsPagesAreExportedWithItsPassword)
{
    LockedPdfWindow w(encryptedPdf(makeNumberedPdf(2), PdfEncryption::rc4, "secret", "owner"), "secret");
    // The host supplies the options directly here, so no sheet has to be clicked. At 72 DPI a
    // point is one pixel, which gives 595 by 842.
    w.host.exportOptionsAnswer = [](PDFImageExportScope, int) {
        return std::optional(PDFImageExportOptions{PDFImageExportFormat::png, 72});
    };
    const QString destination = w.folder.filePath("page.png");
    w.services->savePanelAnswers.enqueue(QUrl::fromLocalFile(destination));
    w.model.exportPDFPagesAsImages(PDFImageExportScope::currentPage);
    // An error also ends the wait, so a failed export shows up in the next check instead of as a
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return !w.services->revealedFiles.isEmpty() || w.model.errorMessage(); }));
    EXPECT_FALSE(w.model.errorMessage());
    EXPECT_EQ(QImage(destination).size(), QSize(595, 842));
}

TEST(DocumentModelPDFPassword, AFileClosedWhileItsPasswordIsAskedKeepsNeitherDocumentNorPassword)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath("locked.pdf"));
    ASSERT_TRUE(writeFile(url.toLocalFile(), encryptedPdf(makeNumberedPdf(1), PdfEncryption::aes256, "secret", "owner")));
    DocumentModel model;
    model.open({url});
    ASSERT_FALSE(model.pdfDocument(url));
    // This is the right password, so the false answer below can come only from closing the file.
    services->textAnswers.enqueue(QStringLiteral("secret"));
    std::optional<bool> unlocked;
    model.askForPDFPassword(url, [&unlocked](bool answer) { unlocked = answer; });
    model.closeSelected(); // before the answer comes
    ASSERT_TRUE(waitUntil([&] { return unlocked.has_value(); }));
    EXPECT_FALSE(*unlocked);

    // Opening the file again must find it locked, which shows that the password typed for the
    // closed file wasn't kept.
    model.open({url});
    EXPECT_FALSE(model.pdfDocument(url));
    EXPECT_TRUE(model.needsPDFPassword(url));
    // Reopening asks nothing by itself; the one prompt is the earlier question.
    EXPECT_EQ(services->textPrompts.size(), 1);
}

TEST(DocumentModelPDFPassword, PasswordsBeyondTheStandardsLengthAreCutBetweenCharacters)
{
    // 127 bytes of UTF-8, and one of 126 that one more character takes past the bound.
    const QString longest = QStringLiteral("a") + QString(42, QChar(0x5BC6));
    const QString shorter(42, QChar(0x5BC6));
    // U+5BC6 takes three bytes in UTF-8, so 42 of them make 126 and the leading letter brings the
    // total to 127.
    ASSERT_EQ(longest.toUtf8().size(), 127);
    struct Case {
        const char* name;
        QString password;
        QList<QString> typed;
    };
    // In the first case 200 letters are still wrong after the cut, so the question is asked again.
    // In the second, 43 characters make 129 bytes; a cut at 127 would split the last one, so it is
    // dropped whole, leaving the 126 bytes of the real password.
    const Case cases[] = {
        {"a 200-character wrong password, then the right one of 127 bytes", longest, {QString(200, u'x'), longest}},
        {"the right one with a character more, cut before it", shorter, {shorter + QChar(0x5BC6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed anew for each case, so the prompts counted below belong to this case alone.
        ScriptedDesktopServices::Installation services;
        QTemporaryDir folder;
        const QUrl url = QUrl::fromLocalFile(folder.filePath("locked.pdf"));
        ASSERT_TRUE(writeFile(url.toLocalFile(), encryptedPdf(makeNumberedPdf(1), PdfEncryption::aes256,
                                                              c.password.toUtf8().constData(), "owner")));
        DocumentModel model;
        model.open({url});
        ASSERT_FALSE(model.pdfDocument(url));
        for (const QString& typed : c.typed)
            services->textAnswers.enqueue(typed);
        std::optional<bool> unlocked;
        model.askForPDFPassword(url, [&unlocked](bool answer) { unlocked = answer; });
        ASSERT_TRUE(waitUntil([&] { return unlocked.has_value(); }));
        EXPECT_TRUE(*unlocked);
        // One prompt per typed answer: a wrong password brings the question back, and the right
        // one ends it.
        ASSERT_EQ(services->textPrompts.size(), c.typed.size());
        if (c.typed.size() > 1) {
            EXPECT_EQ(services->textPrompts.last().message, QStringLiteral("密码不正确，请重试。"));
        }
        EXPECT_TRUE(model.pdfDocument(url));
    }
}
