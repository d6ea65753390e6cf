// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned copyRelocation = R_X86_64_COPY;
#elif defined(__aarch64__)
constexpr unsigned copyRelocation = R_AARCH64_COPY;
#else
constexpr unsigned copyRelocation = 0;
#endif

// The relocations of the program that copy a library's variable into the program itself.
int copiedVariables(const QByteArray& program)
{
    Elf64_Ehdr header;
    if (program.size() < qsizetype(sizeof header))
        return -1;
    std::memcpy(&header, program.constData(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof(Elf64_Shdr)
        || qsizetype(header.e_shoff + qsizetype(header.e_shnum) * sizeof(Elf64_Shdr)) > program.size())
        return -1;
    int copies = 0;
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, program.constData() + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type != SHT_RELA || section.sh_entsize != sizeof(Elf64_Rela)
            || qsizetype(section.sh_offset + section.sh_size) > program.size())
            continue;
        for (Elf64_Xword at = 0; at + sizeof(Elf64_Rela) <= section.sh_size; at += sizeof(Elf64_Rela)) {
            Elf64_Rela relocation;
            std::memcpy(&relocation, program.constData() + section.sh_offset + at, sizeof relocation);
            copies += ELF64_R_TYPE(relocation.r_info) == copyRelocation;
        }
    }
    return copies;
}

} // namespace

// The PDF engine's libraries bind among themselves first. A library's variable copied into the
// program would then exist twice, the program and the rest using one copy, those libraries the
// other: the program is built not to copy any.
TEST(ProgramBinary, TheProgramCopiesNoVariableOutOfItsLibraries)
{
    if (copyRelocation == 0)
        GTEST_SKIP() << "no copy relocations to look for on this processor";
    QFile program(QStringLiteral(QUILLET_BINARY));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(copiedVariables(program.readAll()), 0);
}
