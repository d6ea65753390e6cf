// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export options sheet: format and resolution for a current-page or all-pages export.
// A window-modal dialog over its host window that reports the choice through onContinue (or
// onCancel for 取消, Escape and closing) and then closes. Main thread.

#include "pdf/PDFImageExportOptions.h"

#include <QDialog>
#include <functional>

class QComboBox;

namespace quillet {

class PDFImageExportOptionsView : public QDialog {
    Q_OBJECT

public:
    PDFImageExportOptionsView(PDFImageExportScope scope, int pageCount, QWidget* parent = nullptr);

    // Shows the sheet window-modally over `host` (free-standing without one); it deletes itself
    // once answered.
    static PDFImageExportOptionsView* present(QWidget* host, PDFImageExportScope scope, int pageCount,
                                              std::function<void()> onCancel,
                                              std::function<void(PDFImageExportOptions)> onContinue);

    std::function<void()> onCancel;
    std::function<void(PDFImageExportOptions)> onContinue;

    PDFImageExportScope scope() const { return m_scope; }
    PDFImageExportOptions options() const;
    QComboBox* formatPicker() const { return m_format; }
    QComboBox* dpiPicker() const { return m_dpi; }

private:
    PDFImageExportScope m_scope;
    QComboBox* m_format = nullptr;
    QComboBox* m_dpi = nullptr;
    bool m_answered = false;
};

} // namespace quillet
