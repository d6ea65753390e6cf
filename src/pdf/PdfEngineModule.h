// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PDF engine module: everything that reads or writes PDFs with poppler and qpdf (the engines,
// the declared-size check, rewriting page rotations), built as pdf.so and loaded on first use
// (see platform/ProgramModule.h). The program reaches it through PdfEngine::create,
// PdfEngine::messageCount and PdfRotationWriter::rewrite, which call through this table.

#include "pdf/PdfEngine.h"
#include "pdf/PdfFailure.h"
#include "platform/ProgramModule.h"

namespace quillet {

struct PdfEngineTable {
    static constexpr int currentVersion = 4;
    int version;
    std::shared_ptr<PdfEngine> (*create)(std::shared_ptr<const PdfSource> source, const QByteArray& password,
                                         bool* passwordRefused);
    quint64 (*messageCount)();
    std::optional<QByteArray> (*rewriteRotations)(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                                  const QByteArray& password, PdfFailure* failure);
};

inline constexpr const char* pdfEngineEntry = "quillet_pdf_engine";

inline constexpr const char* pdfEngineModuleFile = "pdf.so";

inline ProgramModule& pdfEngineModule()
{
    // poppler, qpdf and the libraries they bring bind among themselves first: the module is
    // loaded while the first PDF waits for it.
    static ProgramModule module(pdfEngineModuleFile, ProgramModule::Binding::ownFirst);
    return module;
}

namespace PdfEngineModule {

// The module's table, loading it on the first call; null without the module.
const PdfEngineTable* table();
// Starts loading the module on a thread of its own, so the first PDF does not wait for it; see
// ProgramModule::preload().
void preload();
// Waits until the load preload() started is over.
void waitForPreload();

} // namespace PdfEngineModule

} // namespace quillet
