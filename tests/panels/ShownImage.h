// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window model with one image on screen: the file is made in a temporary folder and shown in a
// real image viewer, whose canvas the model knows as its image view.

#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet::test {

struct ShownImage {
    QTemporaryDir dir;
    QUrl url = fixtures::url(fixtures::save(fixtures::quadrants(160, 120), dir, QStringLiteral("photo.png")));
    DocumentModel model;
    ImageViewerView viewer{&model, url};

    ShownImage()
    {
        model.open({url});
        viewer.resize(400, 300);
        viewer.update(url);
        EXPECT_TRUE(waitUntil([&] { return !canvas()->image().isNull(); }));
    }
    ZoomableImageView* canvas() const { return viewer.canvas(); }
    // A finished rectangle item, selected, so a style change restyles it.
    void addSelectedRectangle()
    {
        QList<MarkupItem> items = canvas()->markupItems();
        items.append({MarkupItemKind::rectangle, {QPointF(-20, -20), QPointF(20, 20)}, QString(), model.markupStyle(), 0});
        canvas()->setMarkupItems(items);
        canvas()->selectMarkupItem(int(items.size() - 1));
    }
};

} // namespace quillet::test
