#pragma once

#include <QString>
#include <memory>

namespace vell {

// Keeps the system awake for work the user started (a recording): while a
// token lives the machine does not go to idle sleep. Where the system offers
// no such thing, tokens do nothing.
class ProcessActivity {
public:
    class Token {
    public:
        virtual ~Token() = default;
    };

    virtual ~ProcessActivity() = default;
    // Begins an activity for `reason`; it ends when the token is destroyed.
    virtual std::unique_ptr<Token> begin(const QString& reason) = 0;
};

} // namespace vell
