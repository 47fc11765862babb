#pragma once

namespace vell {

// Why a provider session is over.
struct ProviderCloseReason {
    enum class Kind {
        serverError, // the provider closed with an error `code`
        clientRequested,
        serverEndOfStream,
        networkLost, // the connection failed while receiving
        sessionTimeLimitExceeded,
    };

    Kind kind = Kind::clientRequested;
    int code = 0; // serverError only

    static ProviderCloseReason serverError(int code) { return { Kind::serverError, code }; }
    static ProviderCloseReason clientRequested() { return { Kind::clientRequested, 0 }; }
    static ProviderCloseReason serverEndOfStream() { return { Kind::serverEndOfStream, 0 }; }
    static ProviderCloseReason networkLost() { return { Kind::networkLost, 0 }; }
    static ProviderCloseReason sessionTimeLimitExceeded() { return { Kind::sessionTimeLimitExceeded, 0 }; }

    friend bool operator==(const ProviderCloseReason&, const ProviderCloseReason&) = default;
};

} // namespace vell
