#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/VirtualClock.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "support/FakeRealtimeProvider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vell::test {

// The service's answer to a session request for the fake provider.
inline QByteArray mintedSessionJson(const FakeRealtimeProvider& provider, const QByteArray& token = "tok-secret-1",
    std::optional<int> keepAlive = std::nullopt)
{
    QByteArray json = R"({"provider":"deepgram","token":")" + token
        + R"(","expires_in_seconds":60,"sample_rate":16000,"audio_format":"linear16","language":"en",)"
          R"("channels":1,"model":"nova-3","auth_scheme":"bearer","websocket_url":")"
        + provider.url().toString().toUtf8() + "\"";
    if (keepAlive)
        json += R"(,"keep_alive_interval_seconds":)" + QByteArray::number(*keepAlive);
    return json + "}";
}

// A minted dictation session for the provider at `url`: 16 kHz mono.
inline RealtimeTranscriptionSessionConfig sessionConfigFor(const QUrl& url, std::string token = "tok")
{
    RealtimeTranscriptionSessionConfig config;
    config.provider = "deepgram";
    config.token = std::move(token);
    config.sampleRate = 16000;
    config.channels = 1;
    config.language = "en";
    config.model = "nova-3";
    config.expiresInSeconds = 60;
    config.authScheme = "bearer";
    config.websocketURL = url.toString().toStdString();
    return config;
}

// Collects every element of a stream as it arrives.
template <class T> struct Collector {
    std::vector<T> items;
    bool ended = false;
};

template <class T> QCoro::Task<void> collectInto(AsyncStream<T> stream, std::shared_ptr<Collector<T>> out)
{
    while (auto item = co_await stream.next())
        out->items.push_back(std::move(*item));
    out->ended = true;
}

template <class T> std::shared_ptr<Collector<T>> collect(AsyncStream<T> stream)
{
    auto out = std::make_shared<Collector<T>>();
    collectInto(std::move(stream), out);
    return out;
}

// Runs a task to its end while virtual time moves on in `step`s, letting the
// loopback sockets do their work in between. Rethrows the task's error.
template <class T>
T drive(QCoro::Task<T> task, VirtualClock& clock, std::chrono::milliseconds step = std::chrono::milliseconds(50),
    int maxSteps = 2000)
{
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    auto state = std::make_shared<State>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<State> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->value.emplace(true);
            } else {
                // Bound first: g++ 12 mishandles a co_await inside the arguments.
                T value = co_await std::move(inner);
                out->value.emplace(std::move(value));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    runner(std::move(task), state);
    for (int i = 0; i < maxSteps && !state->done; ++i) {
        FakeRealtimeProvider::spinUntil([&] { return state->done; }, 15);
        if (!state->done)
            clock.advance(step);
    }
    if (!state->done)
        throw std::runtime_error("task did not finish in virtual time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// A 16-bit mono sweep, `frames` long, continuing from `offset`.
inline QByteArray pcmSweep(int frames, int offset)
{
    QByteArray bytes(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const std::int64_t n = std::int64_t(offset) + i; // n * n passes int's range past 46340
        const auto sample = static_cast<qint16>((n * 37 + (n * n) % 1021) % 30000 - 15000);
        bytes[2 * i] = char(sample & 0xff);
        bytes[2 * i + 1] = char((sample >> 8) & 0xff);
    }
    return bytes;
}

} // namespace vell::test
