// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window gives the model it shows: the window its questions, panels and sheets belong to,
// the page-export options sheet (a widget, which the model cannot make), and the place for files
// chosen to open in another window. The window implements it and hands it to its model once;
// main thread. Without a host, questions stand on their own and files for elsewhere are dropped.

#include "pdf/PDFImageExportOptions.h"

#include <QList>
#include <QUrl>
#include <functional>

class QWidget;

namespace quillet {

class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // The window questions and panels are shown over.
    virtual QWidget* dialogWindow() = 0;
    // Files chosen in a panel that does not add to this window.
    virtual void openElsewhere(const QList<QUrl>& urls) = 0;
    // Shows the export options sheet over the window and answers through exactly one callback.
    virtual void presentPDFImageExportOptions(PDFImageExportScope scope, int pageCount, std::function<void()> onCancel,
                                              std::function<void(PDFImageExportOptions)> onContinue) = 0;
};

} // namespace quillet
