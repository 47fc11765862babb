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
        // A face's fallbacks are read as its first text is measured: here the
        // interface face's, which every first screen shows. The serif face's
        // are read with its own first text: the main thread waits for this
        // worker before its first text, and the toolkit reads one face at a
        // time.
        QFontMetrics(design::textStyleFont(design::TextStyle::body)).height();
    });
}

void FontConfigurationWarmup::wait()
{
    if (worker().joinable())
        worker().join();
}

} // namespace vell
