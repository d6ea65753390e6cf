// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The root of a viewer window's content: it owns the window's DocumentModel (made here for a
// payload, or handed over by the coordinator) and the ContentView showing it, and opens the
// payload's files once per payload identity.

#include "windows/DocumentWindowPayload.h"

#include <QWidget>
#include <optional>

namespace quillet {

class ContentView;
class DocumentModel;
class ViewerWindow;

class ViewerWindowRoot : public QWidget {
    Q_OBJECT

public:
    // A window opened for a value (possibly none): makes its own model.
    explicit ViewerWindowRoot(std::optional<DocumentWindowPayload> payload, QWidget* parent = nullptr);
    // A window made around an existing model, which the root then owns.
    explicit ViewerWindowRoot(DocumentModel* model, QWidget* parent = nullptr);

    // Opens a registered, shown viewer window for a value.
    static ViewerWindow* openWindow(std::optional<DocumentWindowPayload> payload);

    DocumentModel* document() const { return m_document; }
    ContentView* content() const { return m_content; }
    const std::optional<DocumentWindowPayload>& payload() const { return m_payload; }
    std::optional<QUuid> consumedPayloadID() const { return m_consumedPayloadID; }

    // A new value for the window; a new identity opens its files.
    void setPayload(std::optional<DocumentWindowPayload> payload);
    void consumePayloadIfNeeded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(DocumentModel* model);

    std::optional<DocumentWindowPayload> m_payload;
    DocumentModel* m_document = nullptr;
    ContentView* m_content = nullptr;
    std::optional<QUuid> m_consumedPayloadID;
    bool m_hasBeenShown = false;
};

} // namespace quillet
