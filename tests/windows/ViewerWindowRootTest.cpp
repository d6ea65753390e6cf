#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/WindowCleanup.h"
#include "windows/ViewerWindowRoot.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {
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

    root->setPayload(first);
    root->consumePayloadIfNeeded();
    EXPECT_EQ(root->document()->openFiles().size(), 1);

    root->setPayload(DocumentWindowPayload{QUuid::createUuid(), {file("b.png")}});
    EXPECT_EQ(root->document()->openFiles().size(), 2);
    test::closeAllWindows();
}
