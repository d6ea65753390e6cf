// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's list of recently used files (recently-used.xbel in the user's data folder, the
// file every desktop program shares), read and written through GLib's bookmark file, as the
// desktop's own programs do. Quillet's entries carry its name as the registering application;
// other programs' entries are left as they are. Writes run one after another on a thread of
// their own at idle priority, so a file opened at launch does not slow the first frame.
// Callable from the main thread.

#include <QList>
#include <QString>
#include <QUrl>

namespace quillet::RecentFiles {

// One batch records at most this many of its files: a folder of photos named on the command
// line should not push everything else off the desktop's list.
constexpr int maximumRecordedAtOnce = 100;

// Where the list lives.
QString storePath();

// Records the files (existing regular files only), the first given as the most recent last, in
// the background.
void add(const QList<QUrl>& files);

// Quillet's files on the list that still exist, the most recently opened first, at most `count`.
// Waits for the writes started before.
QList<QUrl> list(int count);

// Takes Quillet's files off the list, in the background; other programs' entries stay.
void clear();

// Waits until every write started so far is done (at exit, and in tests).
void waitForWrites();

} // namespace quillet::RecentFiles
