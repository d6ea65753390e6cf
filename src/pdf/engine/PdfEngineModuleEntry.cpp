// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF engine module's one entry point: the table of pdf/PdfEngineModule.h.
#include "pdf/PdfEngineModule.h"
#include "pdf/engine/PopplerEngine.h"
#include "pdf/engine/QpdfRotationWriter.h"

extern "C" Q_DECL_EXPORT const quillet::PdfEngineTable* quillet_pdf_engine()
{
    static const quillet::PdfEngineTable table{quillet::PdfEngineTable::currentVersion, quillet::PopplerEngine::create,
                                               quillet::PopplerEngine::messageCount,
                                               quillet::QpdfRotationWriter::rewrite};
    return &table;
}
