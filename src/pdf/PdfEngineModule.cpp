// SPDX-License-Identifier: GPL-3.0-or-later
// The program's side of the PDF engine module: the entry points of the engine layer, over the
// module's table. Without the module no PDF opens and rewriting fails, with the module's failure.
#include "pdf/PdfEngineModule.h"

#include "pdf/PdfRotationWriter.h"

namespace quillet {

namespace PdfEngineModule {

const PdfEngineTable* table()
{
    static const PdfEngineTable* const found = pdfEngineModule().table<PdfEngineTable>(pdfEngineEntry);
    return found;
}

void preload()
{
    pdfEngineModule().preload();
}

void waitForPreload()
{
    pdfEngineModule().waitForPreload();
}

} // namespace PdfEngineModule

std::shared_ptr<PdfEngine> PdfEngine::create(std::shared_ptr<const PdfSource> source, const QByteArray& password,
                                             bool* passwordRefused)
{
    if (passwordRefused)
        *passwordRefused = false;
    const PdfEngineTable* table = PdfEngineModule::table();
    return table ? table->create(std::move(source), password, passwordRefused) : nullptr;
}

quint64 PdfEngine::messageCount()
{
    const PdfEngineTable* table = PdfEngineModule::table();
    return table ? table->messageCount() : 0;
}

std::optional<PlatformFailure> PdfEngine::unavailableReason()
{
    if (PdfEngineModule::table())
        return std::nullopt;
    return pdfEngineModule().failure();
}

std::optional<QByteArray> PdfRotationWriter::rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                                     const QByteArray& password, PdfFailure* failure)
{
    if (const PdfEngineTable* table = PdfEngineModule::table())
        return table->rewriteRotations(bytes, rotations, password, failure);
    if (failure)
        *failure = PdfFailure::of(PdfFailure::Kind::engineMissing, pdfEngineModule().failure());
    return std::nullopt;
}

} // namespace quillet
