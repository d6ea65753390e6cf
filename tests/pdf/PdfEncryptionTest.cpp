// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PDFImageExporter.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPassword.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Each row says how a two-page file is encrypted and what opening and saving it must give; the
// first test takes every row through opening, searching, exporting, rotating, saving and
// rereading. The other tests cover the password itself: how typed text becomes the byte strings to
// try, and how over-long passwords behave when a document is opened.
struct EncryptedCase {
    const char* name;
    PdfEncryption encryption;
    const char* userPassword;
    const char* ownerPassword;
    // Goes into the file as a permission. It doesn't settle savable alone, because the password
    // used to open the file counts too.
    bool allowsChanges;
    const char* openedWith;
    bool savable;
};

// The last two rows both forbid changes and differ in who opens them: with the empty user password
// the save must be refused, with the owner password it must succeed.
const EncryptedCase encryptedCases[] = {
    {"AES-256 with a user password", PdfEncryption::aes256, "secret", "owner", true, "secret", true},
    {"RC4 with a user password", PdfEncryption::rc4, "secret", "owner", true, "secret", true},
    {"AES-256 with an owner password only", PdfEncryption::aes256, "", "owner", true, "", true},
    {"RC4 with an owner password forbidding changes", PdfEncryption::rc4, "", "owner", false, "", false},
    {"AES-256 forbidding changes, opened by its owner", PdfEncryption::aes256, "secret", "owner", false, "owner", true},
};

} // namespace

TEST(PdfEncryption, EncryptedDocumentsAreReadSearchedExportedAndRotatedWithTheirPassword)
{
    for (const EncryptedCase& c : encryptedCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("locked.pdf");
        const QByteArray original
            = encryptedPdf(makePdf({{"Alpha one"}, {"Beta two"}}), c.encryption, c.userPassword, c.ownerPassword,
                           c.allowsChanges);
        ASSERT_TRUE(writeFile(path, original));
        const QUrl url = QUrl::fromLocalFile(path);
        // An empty user password means the file opens without one, so rows three and four are
        // encrypted but not locked.
        const bool locked = *c.userPassword != '\0';

        bool refused = false;
        EXPECT_EQ(PdfDocument::open(url, {}, &refused) == nullptr, locked);
        EXPECT_EQ(refused, locked);
        // A wrong password must fail only on locked rows. Where no password is needed, either
        // outcome passes.
        EXPECT_FALSE(PdfDocument::open(url, "wrong", &refused) && locked);

        std::shared_ptr<PdfDocument> document = PdfDocument::open(url, c.openedWith, &refused);
        ASSERT_TRUE(document);
        // On locked rows the attempt without a password set this flag to true, so a successful
        // open has to leave it false.
        EXPECT_FALSE(refused);
        EXPECT_TRUE(document->isEncrypted());
        ASSERT_EQ(document->pageCount(), 2);
        const QList<PdfSelection> found = document->findString(QStringLiteral("beta"));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].pageIndex(), 1);

        const QUrl exported = QUrl::fromLocalFile(dir.filePath("page.png"));
        // The exporter receives the document's bytes rather than the document, so the password has
        // to go along with them. A false result means success, and the image check below confirms
        // that a readable page was written.
        EXPECT_FALSE(PDFImageExporter::exportPages(document->dataRepresentation(), {1}, {exported},
                                                   {PDFImageExportFormat::png, 72}, PDFImageExporter::encodeImage,
                                                   document->engine()->password()));
        EXPECT_FALSE(QImage(exported.toLocalFile()).isNull());

        document->page(1)->setRotation(90);
        // Starts as a different kind from the one expected below, so the check passes only if
        // write() itself reports modificationForbidden.
        PdfFailure failure = PdfFailure::of(PdfFailure::Kind::nothingWritten);
        const bool written = document->write(path, &failure);
        EXPECT_EQ(written, c.savable);
        if (!c.savable) {
            EXPECT_EQ(failure.kind, PdfFailure::Kind::modificationForbidden);
            // A refused save must leave the file on disk byte for byte as it was.
            EXPECT_EQ(readFile(path), original);
            continue;
        }
        // Reread: still encrypted, with the same password, and turned.
        std::shared_ptr<PdfDocument> reread = PdfDocument::open(url, c.openedWith);
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->isEncrypted());
        EXPECT_EQ(reread->page(1)->rotation(), 90);
        EXPECT_EQ(reread->findString(QStringLiteral("alpha")).size(), 1);
        EXPECT_EQ(PdfDocument::open(url) == nullptr, locked);
        // Read from the saved bytes: the untouched first page keeps 0 and only the second has 90.
        EXPECT_EQ(storedRotations(readFile(path), c.openedWith), (QList<int>{0, 90}));
    }
}

TEST(PdfEncryption, PasswordsAreCutToWhatTheStandardHashesBetweenCharacters)
{
    const QString han(42, QChar(0x5BC6));             // 126 bytes of UTF-8
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91"); // four bytes, two UTF-16 units
    QString emojis;
    // 32 emoji make 128 bytes, one over the bound of 127. Only 31 whole ones fit, which is 124
    // bytes or 62 UTF-16 units, hence left(62) below.
    for (int i = 0; i < 32; ++i)
        emojis += emoji;
    struct Case {
        const char* name;
        QString typed;
        // Compared as a list, so the number of candidates and their order both matter. The 40
        // Latin-1 letters take 80 bytes in UTF-8 and stay whole there, ahead of the 32-byte
        // Latin-1 form.
        QList<QByteArray> tried;
    };
    const Case cases[] = {
        {"short ASCII, once", QStringLiteral("secret"), {"secret"}},
        {"long ASCII, cut to 127", QString(200, u'x'), {QByteArray(127, 'x')}},
        {"a three-byte character that would cross the bound is left out", han + QChar(0x5BC6), {han.toUtf8()}},
        {"and a four-byte one", emojis, {emojis.left(62).toUtf8()}},
        {"Latin-1 text also as its first 32 Latin-1 bytes", QString(40, QChar(0xE9)),
         {QString(40, QChar(0xE9)).toUtf8(), QByteArray(32, '\xE9')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdfPassword::candidates(c.typed), c.tried);
    }
}

TEST(PdfEncryption, APasswordLongerThanTheStandardHashesIsRefusedOrCutNeverPassedOn)
{
    const QByteArray longest(127, 'k');
    for (const PdfEncryption encryption : {PdfEncryption::aes256, PdfEncryption::rc4}) {
        SCOPED_TRACE(encryption == PdfEncryption::aes256 ? "AES-256" : "RC4");
        const QByteArray pdf = encryptedPdf(makeNumberedPdf(1), encryption, longest.constData(), "owner");
        bool refused = false;
        EXPECT_FALSE(PdfDocument::fromData(pdf, QByteArray(200, 'x'), &refused));
        EXPECT_TRUE(refused);
        // These 131 bytes begin with the real 127-byte password, so cutting them at the bound
        // still opens the file.
        EXPECT_TRUE(PdfDocument::fromData(pdf, longest + "tail"));
    }
}
