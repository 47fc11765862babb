#include "App/FontConfigurationWarmup.h"

#include "Design/DesignSystem.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <fontconfig/fontconfig.h>
#include <thread>

namespace vell {

namespace {
std::thread& worker()
{
    static std::thread running;
    return running;
}
} // namespace

FontConfigurationWarmup::FontConfigurationWarmup()
{
    wait();
    worker() = std::thread([] { FcInit(); });
}

FontConfigurationWarmup::~FontConfigurationWarmup()
{
    wait();
}

void FontConfigurationWarmup::readFontDatabase()
{
    wait();
    worker() = std::thread([] {
        QFontDatabase::families();
        // A face's fallbacks are read as its first text is measured.
        for (const design::TextStyle style : { design::TextStyle::body, design::TextStyle::title })
            QFontMetrics(design::textStyleFont(style)).height();
    });
}

void FontConfigurationWarmup::wait()
{
    if (worker().joinable())
        worker().join();
}

} // namespace vell
