#pragma once

#include <QUrl>
#include <optional>

namespace vell {

class ProcessEnvironment;

// The origin of the cloud service: "VELL_API_BASE_URL" when it is an absolute
// http or https address with a host (its path prefix is kept), else the
// built-in origin.
class ServiceAddress final {
public:
    static constexpr const char* kVariable = "VELL_API_BASE_URL";
    static QUrl builtIn();
    static QUrl fromEnvironment(const ProcessEnvironment& environment);
    // None for anything that is not a usable absolute http(s) address.
    static std::optional<QUrl> parse(const QString& text);
};

} // namespace vell
