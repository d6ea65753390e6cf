#include "model/DocumentModel.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(DocumentModelOpenFileList, OpeningMixedFilesKeepsSupportedOnesAndNamesTheRest)
{
    DocumentModel model;
    model.open({QUrl::fromLocalFile("/tmp/a.PNG"), QUrl::fromLocalFile("/tmp/b.pdf"),
                QUrl::fromLocalFile("/tmp/c.txt"), QUrl::fromLocalFile("/tmp/d")});
    ASSERT_EQ(model.openFiles().size(), 2);
    EXPECT_EQ(model.openFiles()[0].kind, DocKind::image);
    EXPECT_EQ(model.openFiles()[1].kind, DocKind::pdf);
    EXPECT_EQ(model.selectedID(), model.openFiles()[0].id);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("不支持的文件类型：txt、d"));
    EXPECT_TRUE(model.showSidebar());
}
