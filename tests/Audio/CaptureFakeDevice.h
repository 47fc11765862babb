/*
 * Plays the part of an audio server inside the test process. openStream hands out a Stream that
 * enters itself in the shared State, and the test drives it through push, end and move, which run
 * the request's callbacks directly on the calling thread. The default devices are plain members
 * the test edits; observers hear of an edit once fireChange is called. Backend and streams share
 * ownership of State, so a stream that outlives the backend can still take itself off the list.
 */
#pragma once

#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioDeviceError.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::test {

// An audio server in memory: fixed default devices, streams whose blocks the
// test pushes, and change notices the test fires.
class FakeAudioDeviceBackend final : public AudioDeviceBackend {
public:
    class Stream;
    struct State {
        // Non-owning, in order of opening. `opened` counts successful opens and never goes down,
        // so the two together tell a replaced stream from one that was kept.
        std::vector<Stream*> open;
        int opened = 0;
        std::uint64_t nextObserver = 1;
        std::map<std::uint64_t, std::function<void()>> observers;
    };

    class Stream final : public AudioDeviceStream {
    public:
        Stream(std::shared_ptr<State> state, AudioDeviceStreamRequest request)
            : m_state(std::move(state))
            , m_request(std::move(request))
        {
            m_state->open.push_back(this);
            // An empty source name stands for the default input, reported here under the id that
            // `input` has by default.
            m_source = m_request.sourceName.empty() ? "mic" : m_request.sourceName;
        }
        ~Stream() override { std::erase(m_state->open, this); }
        AudioFormat format() const override
        {
            return *AudioFormat::planarFloat(m_request.sampleRate, m_request.channelCount);
        }
        bool isRunning() const override { return m_running; }
        std::string sourceName() const override { return m_source; }
        // Being a coroutine, it delivers the refusal to whoever awaits the task. The throw comes
        // before the assignment, so a refused call leaves the corked state as it was.
        QCoro::Task<void> setCorked(bool corked) override
        {
            if (failCork)
                throw AudioDeviceError(AudioDeviceError::Kind::operationFailed, QStringLiteral("cork refused"));
            m_corked = corked;
            co_return;
        }
        // Delivers a block as the server's thread would.
        void push(const PCMBuffer& buffer) const
        {
            // A block pushed while corked is dropped, not kept for later.
            if (!m_corked && m_request.onBuffer)
                m_request.onBuffer(buffer);
        }
        // The server drops the stream.
        void end()
        {
            // Cleared before the handler runs, so that the handler already sees a stream that has
            // stopped.
            m_running = false;
            // The handler may replace (destroy) this stream.
            if (auto onEnded = m_request.onEnded)
                onEnded();
        }
        // The server moves the stream to another source.
        void move(std::string source)
        {
            m_source = std::move(source);
            if (m_request.onMoved)
                m_request.onMoved(m_source);
        }
        const AudioDeviceStreamRequest& request() const { return m_request; }
        bool corked() const { return m_corked; }
        bool failCork = false;

    private:
        std::shared_ptr<State> m_state;
        AudioDeviceStreamRequest m_request;
        bool m_running = true;
        bool m_corked = false;
        std::string m_source;
    };

    QCoro::Task<AudioDeviceInfo> defaultInput() override
    {
        if (!input)
            throw AudioDeviceError(AudioDeviceError::Kind::deviceUnavailable, QStringLiteral("no default input"));
        co_return AudioDeviceInfo(*input);
    }
    QCoro::Task<AudioOutputInfo> defaultOutput() override
    {
        if (!output)
            throw AudioDeviceError(AudioDeviceError::Kind::serverUnavailable, QStringLiteral("Connection refused"));
        co_return AudioOutputInfo(*output);
    }
    QCoro::Task<std::vector<AudioOutputInfo>> outputs() override
    {
        std::vector<AudioOutputInfo> all;
        if (output)
            all.push_back(*output);
        all.insert(all.end(), others.begin(), others.end());
        co_return all;
    }
    QCoro::Task<std::unique_ptr<AudioDeviceStream>> openStream(AudioDeviceStreamRequest request) override
    {
        // Counts down: with 2, the next two opens throw and the third succeeds. Refused opens do
        // not add to `opened`.
        if (failOpens > 0) {
            --failOpens;
            throw AudioDeviceError(AudioDeviceError::Kind::streamFailed, QStringLiteral("busy"));
        }
        ++state->opened;
        co_return std::make_unique<Stream>(state, std::move(request));
    }
    AudioDeviceSubscription observeChanges(std::function<void()> handler) override
    {
        const auto id = state->nextObserver++;
        state->observers.emplace(id, std::move(handler));
        // The weak pointer lets a subscription outlive the backend: releasing it then does
        // nothing.
        return AudioDeviceSubscription([weak = std::weak_ptr<State>(state), id] {
            if (auto strong = weak.lock())
                strong->observers.erase(id);
        });
    }

    void fireChange() const
    {
        // Iterates over a copy, so a handler may subscribe or unsubscribe without upsetting the
        // loop. A handler removed during the round still runs in that round.
        auto observers = state->observers;
        for (auto& [id, handler] : observers)
            handler();
    }
    // The newest stream still open. The pointer is good only until that stream is closed, so fetch
    // it again after a switch.
    Stream* lastStream() const { return state->open.empty() ? nullptr : state->open.back(); }

    std::optional<AudioDeviceInfo> input = AudioDeviceInfo { "mic", "Microphone", 48000, 2, "usb", "alsa", "sound" };
    // The last value differs from the devices' 48000 on purpose of comparison: the log level tests
    // expect 44100 once both device rates are zero.
    std::optional<AudioOutputInfo> output = AudioOutputInfo {
        AudioDeviceInfo { "speakers", "Speakers", 48000, 2, "pci", "alsa", "sound" },
        AudioDeviceInfo { "speakers.monitor", "Monitor of Speakers", 48000, 2, "pci", "alsa", "monitor" },
        44100,
    };
    // The outputs besides the default one.
    std::vector<AudioOutputInfo> others;
    int failOpens = 0;
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace vell::test
