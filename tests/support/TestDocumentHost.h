// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A document host for models tested without a viewer window: it names a window for questions,
// records the files sent elsewhere, and answers the export options sheet with a script or, when
// none is given, shows the real sheet over its window.

#include "model/DocumentHost.h"
#include "model/DocumentModel.h"
#include "viewers/pdf/PDFImageExportOptionsView.h"

#include <QWidget>
#include <optional>

namespace quillet::test {

class TestDocumentHost : public DocumentHost {
public:
    explicit TestDocumentHost(DocumentModel& model, QWidget* window = nullptr)
        : m_model(model)
        , m_window(window)
    {
        model.setHost(this);
    }
    ~TestDocumentHost() override { m_model.setHost(nullptr); }

    QWidget* dialogWindow() override { return m_window; }
    void openElsewhere(const QList<QUrl>& urls) override { openedElsewhere.append(urls); }
    void presentPDFImageExportOptions(PDFImageExportScope scope, int pageCount, std::function<void()> onCancel,
                                      std::function<void(PDFImageExportOptions)> onContinue) override
    {
        ++sheetsPresented;
        if (!exportOptionsAnswer) {
            PDFImageExportOptionsView::present(m_window, scope, pageCount, std::move(onCancel), std::move(onContinue));
            return;
        }
        if (const std::optional<PDFImageExportOptions> options = exportOptionsAnswer(scope, pageCount))
            onContinue(*options);
        else
            onCancel();
    }

    // How the sheet is answered without showing it: options to continue, none to cancel.
    std::function<std::optional<PDFImageExportOptions>(PDFImageExportScope, int pageCount)> exportOptionsAnswer;
    QList<QUrl> openedElsewhere;
    int sheetsPresented = 0;

private:
    DocumentModel& m_model;
    QWidget* m_window;
};

} // namespace quillet::test
