// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "platform/RecentFiles.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/TestDocumentHost.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstddef>
#include <gtest/gtest.h>
#include <new>

using namespace quillet;

namespace {
QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Keeps the list order, so comparing the result checks positions as well as content.
QList<QUrl> urlsOf(const DocumentModel& model)
{
    QList<QUrl> urls;
    for (const OpenFile& entry : model.openFiles())
        urls.append(entry.url);
    return urls;
}

// A model holding the given image names under /x.
void openImages(DocumentModel& model, const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(file(QStringLiteral("/x/") + name));
    // The whole batch goes through one open() call, which makes the first name the selected one;
    // opening the names one by one would move the selection each time.
    model.open(urls);
}
} // namespace

TEST(DocumentModelOpenFileList, OpeningMixedFilesKeepsSupportedOnesAndNamesTheRest)
{
    DocumentModel model;
    // Covers an upper-case extension, an unsupported one and a name without any. The last has no
    // extension to report, so the message uses its whole name, d.
    model.open({file("/tmp/a.PNG"), file("/tmp/b.pdf"), file("/tmp/c.txt"), file("/tmp/d")});
    ASSERT_EQ(model.openFiles().size(), 2);
    EXPECT_EQ(model.openFiles()[0].kind, DocKind::image);
    EXPECT_EQ(model.openFiles()[1].kind, DocKind::pdf);
    EXPECT_EQ(model.selectedID(), model.openFiles()[0].id);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("不支持的文件类型：txt、d"));
    EXPECT_TRUE(model.showSidebar());
}

TEST(DocumentModelOpenFileList, ClassifiesByExtensionOnly)
{
    struct Case {
        const char* name;
        DocKind kind;
    };
    // Case is ignored and only the last extension counts: a.pdf.txt is a txt file and is refused,
    // despite the pdf in its name.
    const Case cases[] = {
        {"a.png", DocKind::image}, {"a.JPG", DocKind::image},  {"a.jpeg", DocKind::image},
        {"a.HeIc", DocKind::image}, {"a.heif", DocKind::image}, {"a.gif", DocKind::image},
        {"a.bmp", DocKind::image}, {"a.tiff", DocKind::image}, {"a.tif", DocKind::image},
        {"a.webp", DocKind::image}, {"a.Pdf", DocKind::pdf},   {"a.svg", DocKind::none},
        {"a.pdf.txt", DocKind::none}, {"archive.tar.gz", DocKind::none},
    };
    for (const Case& c : cases) {
        DocumentModel model;
        // Nothing needs to exist at these paths, so the kind has to come from the name alone.
        model.open({file(QStringLiteral("/nowhere/") + QLatin1String(c.name))});
        if (c.kind == DocKind::none) {
            EXPECT_TRUE(model.openFiles().isEmpty()) << c.name;
        } else {
            ASSERT_EQ(model.openFiles().size(), 1) << c.name;
            EXPECT_EQ(model.openFiles()[0].kind, c.kind) << c.name;
        }
    }
}

TEST(DocumentModelOpenFileList, DotSegmentsAndDuplicatesGiveOneEntry)
{
    DocumentModel model;
    // The path is cleaned before the duplicate check: "./" drops out and "y/.." cancels, so both
    // URLs become /x/a.jpg and give one entry.
    model.open({file("/x/./y/../a.jpg"), file("/x/a.jpg")});
    ASSERT_EQ(model.openFiles().size(), 1);
    EXPECT_EQ(model.openFiles()[0].url, file("/x/a.jpg"));
    // A single image does not bring up the sidebar, in contrast to the two files opened in the
    // first test.
    EXPECT_FALSE(model.showSidebar());
}

TEST(DocumentModelOpenFileList, ReopeningSelectsTheExistingEntryWhenItIsFirstOfTheBatch)
{
    DocumentModel model;
    openImages(model, {"a.png", "b.png"});
    const QUuid first = model.openFiles()[0].id;
    model.setSelectedID(model.openFiles()[1].id);
    // The known a.png keeps its place and its ID while c.png is appended. The selection goes to
    // the first file of the batch even though that file was already open.
    model.open({file("/x/a.png"), file("/x/c.png")});
    EXPECT_EQ(urlsOf(model), (QList<QUrl>{file("/x/a.png"), file("/x/b.png"), file("/x/c.png")}));
    EXPECT_EQ(model.selectedID(), first);
}

TEST(DocumentModelOpenFileList, OnlyUnsupportedFilesKeepTheSelectionAndALaterOpenClearsTheError)
{
    DocumentModel model;
    openImages(model, {"a.png"});
    const auto selected = model.selectedID();
    // No file of this batch can be opened, so the selection stays. The error lists one name per
    // refused file without merging equal ones, hence txt twice.
    model.open({file("/x/notes.txt"), file("/x/notes.txt"), file("/x/README")});
    EXPECT_EQ(model.selectedID(), selected);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("不支持的文件类型：txt、txt、README"));
    openImages(model, {"b.png"});
    EXPECT_FALSE(model.errorMessage().has_value());
}

TEST(DocumentModelOpenFileList, PdfPageCountComesFromTheDocumentAndADamagedOneCountsOne)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("report.pdf");
    ASSERT_TRUE(test::writeFile(good, test::makeNumberedPdf(12)));
    const QString damaged = dir.filePath("damaged.pdf");
    QFile bytes(damaged);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    // The header looks like a PDF but the body does not parse. Damaged and missing files still get
    // an entry and count as one page, so page totals stay usable.
    bytes.write("%PDF-1.7\nthis is not really a pdf\n");
    bytes.close();

    DocumentModel model;
    model.open({file(good), file(damaged), file(dir.filePath("missing.pdf"))});
    ASSERT_EQ(model.openFiles().size(), 3);
    EXPECT_EQ(model.openFiles()[0].pageCount, 12);
    EXPECT_EQ(model.openFiles()[1].pageCount, 1);
    EXPECT_EQ(model.openFiles()[2].pageCount, 1);
}

TEST(DocumentModelOpenFileList, MoveSelectionClampsWithoutWrapping)
{
    struct Case {
        std::optional<int> selected; // position, none for no selection
        int offset;
        int expected;
    };
    // From position 1 an offset of -5 gives -4 and is held at 0; from 2 an offset of 1 gives 3 and
    // is held at 2. Without a selection either direction leads to the first entry.
    const Case cases[] = {{2, 1, 2}, {1, -5, 0}, {0, 1, 1}, {std::nullopt, 1, 0}, {std::nullopt, -1, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        DocumentModel model;
        openImages(model, {"a.png", "b.png", "c.png"});
        // Opening has already selected a file, so the case without a selection must clear it
        // explicitly.
        model.setSelectedID(c.selected ? std::optional(model.openFiles()[*c.selected].id) : std::nullopt);
        model.moveSelection(c.offset);
        EXPECT_EQ(model.selectedID(), model.openFiles()[c.expected].id);
    }
    DocumentModel empty;
    empty.moveSelection(1);
    EXPECT_FALSE(empty.selectedID());
}

TEST(DocumentModelOpenFileList, MoveSelectionFromAVanishedEntrySelectsTheFirst)
{
    DocumentModel model;
    openImages(model, {"a.png", "b.png"});
    // The model takes an ID that belongs to no entry, so moveSelection() must cope with a
    // selection it cannot find. It treats it like no selection and picks the first entry, not the
    // one after it.
    model.setSelectedID(QUuid::createUuid());
    model.moveSelection(1);
    EXPECT_EQ(model.selectedID(), model.openFiles()[0].id);
}

TEST(DocumentModelOpenFileList, ClosingSelectsTheNextOrTheNewLast)
{
    DocumentModel model;
    openImages(model, {"a.png", "b.png", "c.png"});
    model.setSelectedID(model.openFiles()[1].id);
    // Closing b.png at position 1 moves c.png into that position, and the selection follows the
    // position. Closing c.png then leaves nothing at position 1, so the new last entry, a.png, is
    // selected.
    model.closeSelected();
    EXPECT_EQ(urlsOf(model), (QList<QUrl>{file("/x/a.png"), file("/x/c.png")}));
    EXPECT_EQ(model.selectedFile()->url, file("/x/c.png"));
    model.closeSelected();
    EXPECT_EQ(model.selectedFile()->url, file("/x/a.png"));
    // One image left: the sidebar hides.
    EXPECT_FALSE(model.showSidebar());
    model.closeSelected();
    EXPECT_TRUE(model.openFiles().isEmpty());
    EXPECT_FALSE(model.selectedID());
    // With the list empty the viewer must be in single mode, since a contact sheet needs at least
    // one file.
    EXPECT_EQ(model.viewerMode(), ViewerMode::single);
}

TEST(DocumentModelOpenFileList, ClosingDownToOnePdfKeepsSidebarAndMode)
{
    DocumentModel model;
    model.open({file("/x/a.png"), file("/x/b.pdf")});
    model.showContactSheet();
    ASSERT_EQ(model.viewerMode(), ViewerMode::contactSheet);
    model.setSelectedID(model.openFiles()[0].id);
    // Leaves just the PDF. Unlike the last remaining image in the test above, it keeps both the
    // sidebar and the contact sheet.
    model.closeSelected();
    EXPECT_TRUE(model.showSidebar());
    EXPECT_EQ(model.viewerMode(), ViewerMode::contactSheet);
}

TEST(DocumentModelOpenFileList, ClosingWithoutSelectionDoesNothing)
{
    DocumentModel model;
    openImages(model, {"a.png", "b.png"});
    // Opening selects a file by itself, so the selection is removed first to reach this case.
    model.setSelectedID(std::nullopt);
    model.closeSelected();
    EXPECT_EQ(model.openFiles().size(), 2);
}

TEST(DocumentModelOpenFileList, ClosingForgetsTheThumbnailOfTheFile)
{
    DocumentModel model;
    openImages(model, {"a.png", "b.png"});
    // Thumbnails are kept by URL, not by entry ID. One left behind after closing would turn up
    // again when the same path is opened later.
    model.setThumbnail(file("/x/a.png"), QImage(4, 4, QImage::Format_ARGB32));
    model.setSelectedID(model.openFiles()[0].id);
    model.closeSelected();
    EXPECT_FALSE(model.thumbnailCache().contains(file("/x/a.png")));
}

TEST(DocumentModelOpenFileList, ContactSheetNeedsFiles)
{
    DocumentModel model;
    // Without files the request is ignored rather than remembered: the mode stays single, and the
    // call must be repeated once a file is open.
    model.showContactSheet();
    EXPECT_EQ(model.viewerMode(), ViewerMode::single);
    openImages(model, {"a.png"});
    model.showContactSheet();
    EXPECT_EQ(model.viewerMode(), ViewerMode::contactSheet);
}

TEST(DocumentModelOpenFileList, SubtitleCountsFilesAndPagesOrShowsThePage)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("twelve.pdf");
    ASSERT_TRUE(test::writeFile(pdf, test::makeNumberedPdf(12)));
    DocumentModel single;
    single.open({file(pdf)});
    struct Case {
        int currentPage;
        const char* subtitle;
    };
    // The shown page is held within the document: 0 reads as 1 and 40 as 12, so a page reported
    // too early or too late never gives an impossible subtitle.
    for (const Case& c : {Case{0, "页码：1/12"}, Case{40, "页码：12/12"}, Case{5, "页码：5/12"}}) {
        single.setCurrentPDFPage(c.currentPage);
        EXPECT_EQ(single.windowSubtitle(), QString::fromUtf8(c.subtitle));
    }

    // Among several files the selected PDF still shows where the reader is in it.
    DocumentModel many;
    openImages(many, {"a.png", "b.png", "c.png"});
    // Opening the PDF also selects it, which is why its page number can appear in the subtitle
    // below.
    many.open({file(pdf)});
    many.setCurrentPDFPage(7);
    // Three images count one page each, and with the 12 of the PDF that makes 15.
    EXPECT_EQ(many.windowSubtitle(), QStringLiteral("页码：7/12 · 4份文稿，共15页"));
    // Selects c.png, the entry before the PDF. An image has no page position, so only the totals
    // remain.
    many.moveSelection(-1);
    EXPECT_EQ(many.windowSubtitle(), QStringLiteral("4份文稿，共15页"));

    DocumentModel image;
    openImages(image, {"a.png"});
    // A single image gives no subtitle at all, and neither does an empty model.
    EXPECT_FALSE(image.windowSubtitle());
    EXPECT_FALSE(DocumentModel().windowSubtitle());
}

TEST(DocumentModelOpenFileList, PublishedFieldsAnnounceOnlyRealChanges)
{
    DocumentModel model;
    QSignalSpy changed(&model, &DocumentModel::changed);
    QSignalSpy sidebar(&model, &DocumentModel::showSidebarChanged);
    // The sidebar is off to begin with, so this call changes nothing and must stay silent. The
    // next one is a real change and sends each signal exactly once.
    model.setShowSidebar(false);
    EXPECT_EQ(changed.count(), 0);
    model.setShowSidebar(true);
    EXPECT_EQ(sidebar.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(DocumentModelOpenFileList, OpenPanelAddsToThisWindowOrHandsFilesOn)
{
    ScriptedDesktopServices::Installation services;
    DocumentModel model;
    // The scripted panel takes its answers from this queue, and they arrive only when pending
    // events are processed.
    services->openPanelAnswers.enqueue({file("/x/a.png"), file("/x/b.pdf")});
    model.openFilePanel(true);
    ASSERT_EQ(services->openPanels.size(), 1);
    EXPECT_TRUE(services->openPanels[0].allowsMultipleSelection);
    EXPECT_TRUE(model.openFiles().isEmpty()) << "the panel answers later";
    test::processPendingEvents();
    EXPECT_EQ(urlsOf(model), (QList<QUrl>{file("/x/a.png"), file("/x/b.pdf")}));

    // From here on a host records the files passed to it, so the test can tell opening in this
    // window from handing on.
    test::TestDocumentHost host(model);
    services->openPanelAnswers.enqueue({file("/x/c.png")});
    // With false the chosen files go to the host, and this model's own list stays at two entries.
    model.openFilePanel(false);
    test::processPendingEvents();
    EXPECT_EQ(host.openedElsewhere, QList<QUrl>{file("/x/c.png")});
    // The panel starts beside the selected file; with none, where the desktop likes.
    EXPECT_TRUE(services->openPanels[0].directory.isEmpty());
    EXPECT_EQ(services->openPanels[1].directory, QStringLiteral("/x"));
    EXPECT_EQ(model.openFiles().size(), 2);

    // Cancelled: nothing happens.
    model.openFilePanel(true);
    test::processPendingEvents();
    EXPECT_EQ(model.openFiles().size(), 2);
}

TEST(DocumentModelOpenFileList, OpenPanelOffersExactlyWhatOpens)
{
    const QStringList filters = DocumentModel::openPanelNameFilters();
    ASSERT_EQ(filters.size(), 2);
    const QString first = filters.first();
    const qsizetype open = first.indexOf(QLatin1Char('('));
    ASSERT_GT(open, 0);
    // Takes the text between the parentheses. For "X (*.a)" the bracket is at 2 and the length is
    // 7, so three characters from position 3 give "*.a".
    const QStringList patterns
        = first.mid(open + 1, first.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QSet<QString> offered;
    for (const QString& pattern : patterns) {
        ASSERT_TRUE(pattern.startsWith(QLatin1String("*."))) << pattern.toStdString();
        const QString extension = pattern.mid(2);
        // One direction of the check: the panel must not offer an extension that open() would then
        // refuse.
        EXPECT_NE(DocumentModel::kindForExtension(extension), DocKind::none) << "offered but refused: " << pattern.toStdString();
        offered.insert(extension);
    }
    // Each accepted extension in both letter cases, since the dialog's patterns are case-sensitive.
    QSet<QString> accepted = DocumentModel::imageExtensions();
    accepted.insert(QStringLiteral("pdf"));
    // The other direction: each accepted extension has to be offered, for example as both png and
    // PNG.
    for (const QString& extension : accepted) {
        EXPECT_TRUE(offered.contains(extension)) << extension.toStdString();
        EXPECT_TRUE(offered.contains(extension.toUpper())) << extension.toStdString();
    }
    // Together with the loops above, the count rules out further spellings, such as a mixed-case
    // Png, which would pass the first check unnoticed.
    EXPECT_EQ(offered.size(), 2 * accepted.size());
}

TEST(DocumentModelOpenFileList, FilesThatOpenGoOnTheDesktopsRecentList)
{
    // Writes to the store may still be pending from earlier tests. Removing the file before they
    // finish could let one of them bring it back with old entries.
    RecentFiles::waitForWrites();
    QFile::remove(RecentFiles::storePath());
    QTemporaryDir folder;
    QList<QUrl> named;
    for (const char* name : {"a.png", "notes.txt", "b.png"}) {
        // The handle is local to the loop body, so each file is closed before the model opens it.
        QFile made(folder.filePath(name));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        named.append(QUrl::fromLocalFile(made.fileName()));
    }
    DocumentModel model;
    model.open(named);
    // Already in the list, it counts as opened again.
    model.open({named[2]});
    // The newest comes first: b.png leads because it was opened last, and it appears once despite
    // two openings. The refused notes.txt is not listed.
    EXPECT_EQ(RecentFiles::list(10), (QList<QUrl>{named[2], named[0]}));
}

TEST(DocumentModelOpenFileList, OpenPanelCompletionAfterTheModelIsGoneDoesNothing)
{
    ScriptedDesktopServices::Installation services;
    services->openPanelAnswers.enqueue({file("/x/a.png")});
    // A second model built in the first one's memory: an answer that found its model by
    // address alone would open the files in it.
    alignas(DocumentModel) std::byte place[sizeof(DocumentModel)];
    auto* first = new (place) DocumentModel;
    // Records files handed on, so the test also notices an answer that reaches the first model's
    // host after that model is gone.
    struct RecordingHost : DocumentHost {
        QList<QUrl> handedOn;
        QWidget* dialogWindow() override { return nullptr; }
        void openElsewhere(const QList<QUrl>& urls) override { handedOn = urls; }
        void presentPDFImageExportOptions(PDFImageExportScope, int, std::function<void()>,
                                          std::function<void(PDFImageExportOptions)>) override {}
    } host;
    first->setHost(&host);
    first->openFilePanel(true);
    // Placement new needs an explicit destructor call, and the storage stays usable afterwards.
    // The panel's answer has not been delivered yet, because no events were processed.
    first->~DocumentModel();
    auto* second = new (place) DocumentModel;
    // The second model needs an explicit destructor call as well, and the guard makes it on every
    // way out of the test.
    const auto destroySecond = qScopeGuard([second] { second->~DocumentModel(); });

    // The answer arrives only now, when the model that asked is destroyed and another lives at its
    // address. It must reach neither the new model nor the host.
    test::processPendingEvents();
    EXPECT_TRUE(second->openFiles().isEmpty());
    EXPECT_TRUE(host.handedOn.isEmpty()) << "files meant for a window are not opened in another";
}

TEST(DocumentModelOpenFileList, EveryEntryOfALargeBatchGetsItsOwnRandomID)
{
    QList<QUrl> urls;
    // The names are all different, so duplicate removal cannot shrink the batch.
    for (int i = 0; i < 5000; ++i)
        urls.append(file(QStringLiteral("/x/%1.png").arg(i)));
    DocumentModel model;
    model.open(urls);
    QSet<QUuid> ids;
    for (const OpenFile& entry : model.openFiles()) {
        ids.insert(entry.id);
        // Besides being distinct, the IDs must carry the version and variant marks of a random
        // UUID, which matters if they are built from raw random bytes rather than by createUuid().
        EXPECT_EQ(entry.id.version(), QUuid::Random);
        EXPECT_EQ(entry.id.variant(), QUuid::DCE);
    }
    // A set merges equal values, so a single repeated ID would bring the count below 5000.
    EXPECT_EQ(ids.size(), 5000);
}
