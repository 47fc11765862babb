#include "App/FontConfigurationWarmup.h"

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

void FontConfigurationWarmup::wait()
{
    if (worker().joinable())
        worker().join();
}

} // namespace vell
