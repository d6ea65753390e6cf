// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RecentFiles.h"

#include "platform/BackgroundWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <functional>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace quillet::RecentFiles {

namespace {
const char* applicationName = "Quillet";
const char* applicationCommand = "quillet %u";

// One thread: each write reads the file, changes it and writes it back, in the order asked.
// Never destroyed; the application object waits for it as it goes, before the libraries the
// writes use are taken down.
QThreadPool& writerPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        qAddPostRoutine(waitForWrites);
        return made;
    }();
    return *pool;
}

struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct DateTimeUnref {
    void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

struct StrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};

// The list as it is on disk: empty when there is none yet, or when it cannot be parsed (as the
// desktop's own programs do, it is then written anew); none when it cannot be read at all.
BookmarkFile load()
{
    BookmarkFile file(g_bookmark_file_new());
    GError* error = nullptr;
    const QByteArray path = QFile::encodeName(storePath());
    if (!g_bookmark_file_load_from_file(file.get(), path.constData(), &error)) {
        const bool missing = error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT;
        const bool unreadable = error->domain == G_FILE_ERROR && !missing;
        g_clear_error(&error);
        if (unreadable)
            return nullptr;
        // A file that failed half-way keeps what it read: start from nothing.
        file.reset(g_bookmark_file_new());
    }
    return file;
}

void save(GBookmarkFile* file)
{
    const QString path = storePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    GError* error = nullptr;
    // Written to a temporary file and renamed over the old one.
    if (!g_bookmark_file_to_file(file, QFile::encodeName(path).constData(), &error))
        g_clear_error(&error);
}

void runInBackground(std::function<void()> work)
{
    BackgroundWork::start([work = std::move(work)] {
        // Nothing waits for it but the next list and the end of the process.
        QThread::currentThread()->setPriority(QThread::IdlePriority);
        work();
    }, &writerPool());
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}
} // namespace

QString storePath()
{
    return QFile::decodeName(g_get_user_data_dir()) + QStringLiteral("/recently-used.xbel");
}

void add(const QList<QUrl>& files)
{
    QList<QUrl> recorded;
    for (const QUrl& url : files) {
        if (recorded.size() == maximumRecordedAtOnce)
            break;
        if (url.isLocalFile())
            recorded.append(url);
    }
    if (recorded.isEmpty())
        return;
    runInBackground([recorded] {
        BookmarkFile file = load();
        if (!file)
            return;
        const QMimeDatabase types;
        const DateTime now(g_date_time_new_now_utc());
        bool changed = false;
        for (qsizetype i = 0; i < recorded.size(); ++i) {
            const QString path = recorded[i].toLocalFile();
            if (!isRegularFile(path))
                continue;
            const QByteArray uri = recorded[i].toEncoded();
            // The first of a batch is the one shown: it is the most recent by a microsecond.
            const DateTime stamp(g_date_time_add(now.get(), -GTimeSpan(i)));
            const QString type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
            g_bookmark_file_set_mime_type(file.get(), uri.constData(), type.toUtf8().constData());
            g_bookmark_file_add_application(file.get(), uri.constData(), applicationName, applicationCommand);
            unsigned count = 1;
            g_bookmark_file_get_application_info(file.get(), uri.constData(), applicationName, nullptr, &count,
                                                 nullptr, nullptr);
            g_bookmark_file_set_application_info(file.get(), uri.constData(), applicationName, applicationCommand,
                                                 int(count), stamp.get(), nullptr);
            g_bookmark_file_set_visited_date_time(file.get(), uri.constData(), stamp.get());
            changed = true;
        }
        if (changed)
            save(file.get());
    });
}

QList<QUrl> list(int count)
{
    waitForWrites();
    const BookmarkFile file = load();
    if (!file || count <= 0)
        return {};
    gsize length = 0;
    const std::unique_ptr<gchar*, StrvFree> uris(g_bookmark_file_get_uris(file.get(), &length));
    struct Entry {
        QUrl url;
        gint64 stamp;
    };
    std::vector<Entry> entries;
    for (gsize i = 0; i < length; ++i) {
        const char* uri = uris.get()[i];
        GDateTime* stamp = nullptr;
        if (!g_bookmark_file_get_application_info(file.get(), uri, applicationName, nullptr, nullptr, &stamp, nullptr))
            continue;
        const gint64 when = g_date_time_to_unix(stamp) * G_USEC_PER_SEC + g_date_time_get_microsecond(stamp);
        const QUrl url = QUrl::fromEncoded(uri, QUrl::StrictMode);
        if (url.isLocalFile())
            entries.push_back({url, when});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stamp > b.stamp; });
    QList<QUrl> newest;
    for (const Entry& entry : entries) {
        if (newest.size() == count)
            break;
        if (isRegularFile(entry.url.toLocalFile()))
            newest.append(entry.url);
    }
    return newest;
}

void clear()
{
    runInBackground([] {
        BookmarkFile file = load();
        if (!file)
            return;
        gsize length = 0;
        const std::unique_ptr<gchar*, StrvFree> uris(g_bookmark_file_get_uris(file.get(), &length));
        bool changed = false;
        for (gsize i = 0; i < length; ++i) {
            const char* uri = uris.get()[i];
            if (!g_bookmark_file_remove_application(file.get(), uri, applicationName, nullptr))
                continue;
            changed = true;
            gsize others = 0;
            g_strfreev(g_bookmark_file_get_applications(file.get(), uri, &others, nullptr));
            if (others == 0)
                g_bookmark_file_remove_item(file.get(), uri, nullptr);
        }
        if (changed)
            save(file.get());
    });
}

void waitForWrites()
{
    writerPool().waitForDone();
}

} // namespace quillet::RecentFiles
