#include "platform/DesktopServices.h"

#include "platform/QtDesktopServices.h"

namespace quillet {

namespace {
std::unique_ptr<DesktopServices>& current()
{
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
    std::swap(current(), services);
    return services;
}

} // namespace quillet
