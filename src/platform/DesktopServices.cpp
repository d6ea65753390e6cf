// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopServices.h"

#include "platform/QtDesktopServices.h"

namespace quillet {

namespace {
std::unique_ptr<DesktopServices>& current()
{
    // Built on first use, even when that first use is install(), which then returns the Qt
    // instance.
    static std::unique_ptr<DesktopServices> services = std::make_unique<QtDesktopServices>();
    return services;
}
} // namespace

DesktopServices& DesktopServices::shared()
{
    return *current();
}

std::unique_ptr<DesktopServices> DesktopServices::install(std::unique_ptr<DesktopServices> services)
{
    // After the swap the parameter owns the previous services, so references from shared() last
    // only as long as the caller keeps the result.
    std::swap(current(), services);
    return services;
}

bool DesktopServices::mayOpenURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A bare "mailto:" has an empty path and is refused.
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

} // namespace quillet
