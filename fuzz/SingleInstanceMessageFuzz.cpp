// SPDX-License-Identifier: GPL-3.0-or-later
// What a client of the single-instance channel sends, read as the channel reads it: the frame up
// to its length, then the message. Only bounded lists of plain file URLs get through, and they
// travel again unchanged.
#include "app/SingleInstanceChannel.h"
#include "platform/LocalFileURL.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillet;

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "SingleInstanceMessageFuzz: %s\n", what);
        std::abort();
    }
}

void checkAccepted(const std::optional<SingleInstanceChannel::Message>& message)
{
    if (!message)
        return;
    require(message->files.size() <= SingleInstanceChannel::maximumFiles, "more files than a message may name");
    for (const QUrl& url : message->files)
        require(isPlainLocalFileURL(url), "an accepted URL is not a plain local file URL");
    require(SingleInstanceChannel::decodeFrame(SingleInstanceChannel::encodeFrame(message->files, message->newWindow))
                == message,
            "an accepted request sent again arrives differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray sent = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    checkAccepted(SingleInstanceChannel::decodeMessage(sent));

    // In pieces as a socket hands them over: never more than the frame still wants.
    QByteArray received;
    qsizetype at = 0;
    while (true) {
        const std::optional<qint64> wanted = SingleInstanceChannel::frameBytesWanted(received);
        if (!wanted)
            return 0;
        if (*wanted == 0)
            break;
        if (at == sent.size())
            return 0; // closed before the frame was whole
        const qsizetype piece = qsizetype(std::min<qint64>({*wanted, 64 * 1024, sent.size() - at}));
        received += sent.mid(at, piece);
        at += piece;
    }
    require(received.size() <= 4 + SingleInstanceChannel::maximumMessageBytes, "a frame larger than the limit");
    checkAccepted(SingleInstanceChannel::decodeFrame(received));
    return 0;
}
