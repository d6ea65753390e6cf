// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/WindowCleanup.h"
#include "windows/ViewerWindow.h"
#include "windows/ViewerWindowRoot.h"

#include <QDialog>
#include <QPointer>

#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Exercises the widget at the centre of a viewer window: how it takes a payload of files, and how
// the window serves the model inside it. A payload is recognised by its id, so the tests vary ids
// and file lists and count the files the model has open. The last test goes through the model's
// host to the window's dialogs and then checks that the model is destroyed with the window.
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/x/") + name);
}
} // namespace

TEST(ViewerWindowRoot, ModelWaitsForFilesUnlessGivenAnEmptyPayload)
{
    EXPECT_TRUE(ViewerWindowRoot(std::nullopt).document()->suppressInitialEmptyPresentation);
    EXPECT_TRUE(ViewerWindowRoot(DocumentWindowPayload{QUuid::createUuid(), {file("a.png")}})
                    .document()->suppressInitialEmptyPresentation);
    // A payload with an empty file list differs from having no payload: only the former lets the
    // empty presentation show at once.
    EXPECT_FALSE(ViewerWindowRoot(DocumentWindowPayload{QUuid::createUuid(), {}})
                     .document()->suppressInitialEmptyPresentation);
}

TEST(ViewerWindowRoot, OpensEachPayloadOnceWhenShownAndWhenItsIdChanges)
{
    ScriptedDesktopServices::Installation services;
    const DocumentWindowPayload first{QUuid::createUuid(), {file("a.png")}};
    ViewerWindow* window = ViewerWindowRoot::openWindow(first);
    auto* root = qobject_cast<ViewerWindowRoot*>(window->centralWidget());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->document()->openFiles().size(), 1);
    EXPECT_EQ(root->consumedPayloadID(), first.id);

    // The id equals the one already consumed, so neither call opens a.png again.
    root->setPayload(first);
    root->consumePayloadIfNeeded();
    EXPECT_EQ(root->document()->openFiles().size(), 1);

    // A new id is consumed by setPayload itself, and its file joins the one already open: 1 + 1 =
    // 2.
    root->setPayload(DocumentWindowPayload{QUuid::createUuid(), {file("b.png")}});
    EXPECT_EQ(root->document()->openFiles().size(), 2);
    test::closeAllWindows();
}

TEST(ViewerWindowRoot, TheWindowHostsItsModelsQuestionsAndSheetsForItsWholeLife)
{
    ScriptedDesktopServices::Installation services;
    ViewerWindow* window = ViewerWindowRoot::openWindow(DocumentWindowPayload{QUuid::createUuid(), {}});
    QPointer<DocumentModel> model = qobject_cast<ViewerWindowRoot*>(window->centralWidget())->document();
    ASSERT_TRUE(model && model->host());
    EXPECT_EQ(model->host()->dialogWindow(), window);

    // The export sheet is the window's own dialog.
    bool cancelled = false;
    model->host()->presentPDFImageExportOptions(PDFImageExportScope::currentPage, 1, [&] { cancelled = true; }, [](auto) {});
    auto* sheet = window->findChild<QDialog*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), window);
    sheet->reject();
    EXPECT_TRUE(cancelled);

    // No events run between this and the check, so the model has to be gone by the time the
    // window's destructor returns.
    delete window;
    EXPECT_FALSE(model) << "the model dies with its window";
    test::closeAllWindows();
}
