// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Points XDG_RUNTIME_DIR at a fresh user-only folder for the object's lifetime, so the
// single-instance channel a test listens on, or a process it starts talks to, is its own.

#include <QFile>
#include <QTemporaryDir>

namespace quillet::test {

class PrivateRuntimeDirectory {
public:
    PrivateRuntimeDirectory()
        : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_folder.path().toLocal8Bit());
    }
    ~PrivateRuntimeDirectory() { qputenv("XDG_RUNTIME_DIR", m_previous); }
    PrivateRuntimeDirectory(const PrivateRuntimeDirectory&) = delete;
    PrivateRuntimeDirectory& operator=(const PrivateRuntimeDirectory&) = delete;

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

} // namespace quillet::test
