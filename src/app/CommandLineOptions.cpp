// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineOptions.h"

#include "app/Version.h"

#include <cstdio>

namespace quillet::CommandLineOptions {

namespace {
// Reads the raw argument list by plain string comparison. Three scans start at index 1, past the
// program path, and treat the first "--" as the end of the options: two look for particular
// options, the third collects what is left as file names. answerInformationRequest() runs the
// first scan on argv and turns its verdict into output and an exit status.
constexpr QLatin1String endOfOptions("--");

// A lone "-" is not an option, as elsewhere on the command line.
bool isOption(const QString& argument)
{
    // "-x" and "--" pass, "-" fails on its size. Since "--" counts as an option here,
    // fileArguments() has to compare with endOfOptions before it calls this.
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}
} // namespace

Request request(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == endOfOptions)
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Request::showHelp;
        if (argument == QLatin1String("--version"))
            return Request::showVersion;
    }
    return Request::openFiles;
}

bool asksForNewWindow(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == endOfOptions)
            return false;
        if (arguments[i] == QLatin1String("--new-window"))
            return true;
    }
    return false;
}

QStringList fileArguments(const QStringList& arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first "--" is swallowed: "a.pdf --new-window -- -b.png --" gives "a.pdf",
        // "-b.png" and the second "--".
        if (!optionsEnded && argument == endOfOptions)
            optionsEnded = true;
        else if (optionsEnded || !isOption(argument))
            files.append(argument);
    }
    return files;
}

QString helpText()
{
    return QStringLiteral(
        "用法：quillet [选项] [文件…]\n"
        "查看 PDF 与图片（PNG、JPEG、HEIC/HEIF、GIF、BMP、TIFF、WebP），并进行标记和简单编辑。\n"
        "\n"
        "选项：\n"
        "  -h, --help     显示此帮助并退出\n"
        "  --version      显示版本并退出\n"
        "  --new-window   在新窗口中打开文件；没有文件时打开一个空窗口\n"
        "  --             结束选项，其后的参数都作为文件，即使以“-”开头\n"
        "\n"
        "文件可以是路径或 file:// 网址；文件夹、不存在的路径和其他选项会被忽略。\n"
        "Quillet 已在运行时，文件交给它打开，本进程随即退出。\n");
}

QString versionText()
{
    return QStringLiteral("Quillet " QUILLET_VERSION);
}

std::optional<int> answerInformationRequest(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString text;
    switch (request(arguments)) {
    case Request::openFiles:
        return std::nullopt;
    case Request::showHelp:
        text = helpText();
        break;
    case Request::showVersion:
        text = versionText() + QLatin1Char('\n');
        break;
    }
    // The bytes are UTF-8 whatever the locale. A short write counts as failure, and so does the
    // flush, since an error on buffered output may show only there.
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    // A full disk or a closed pipe is a failure, as for any command whose output is its result.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace quillet::CommandLineOptions
