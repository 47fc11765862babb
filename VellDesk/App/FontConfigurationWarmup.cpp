#include "App/FontConfigurationWarmup.h"

#include <QFontDatabase>
#include <QStringList>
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
    // The faces' fallbacks are read as each face's first text is measured,
    // on the main thread: the toolkit reads one face at a time, under the
    // lock its font list is made under, and a face measured here would keep
    // the main thread waiting for an engine only this thread can draw with.
    worker() = std::thread([] { QFontDatabase::families(); });
}

void FontConfigurationWarmup::wait()
{
    if (worker().joinable())
        worker().join();
}

} // namespace vell
