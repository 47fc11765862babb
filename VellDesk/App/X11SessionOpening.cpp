#include "App/X11SessionOpening.h"

#include "Platform/X11Connection.h"
#include "Platform/X11DesktopSession.h"

#include <future>

namespace vell {

namespace {
std::future<std::unique_ptr<X11DesktopSession>>& opening()
{
    static std::future<std::unique_ptr<X11DesktopSession>> running;
    return running;
}
} // namespace

X11SessionOpening::X11SessionOpening()
{
    take();
    opening() = std::async(std::launch::async, [] { return std::make_unique<X11DesktopSession>(); });
}

X11SessionOpening::~X11SessionOpening()
{
    take();
}

std::unique_ptr<X11DesktopSession> X11SessionOpening::take()
{
    if (!opening().valid())
        return nullptr;
    std::unique_ptr<X11DesktopSession> session = opening().get();
    // The toolkit's own connection, made meanwhile, installs its handler of
    // protocol errors for every display: ours again, as when the session is
    // connected after the toolkit.
    X11Connection::installErrorHandler();
    return session;
}

} // namespace vell
