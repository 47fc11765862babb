#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QProcess;

namespace vell::test {

// The test sound server (scripts/with-test-services) as `pactl` drives it:
// devices loaded and unloaded, defaults switched, playing streams moved.
// Every call spins the event loop while it waits, so captures keep working.
class SoundServer final {
public:
    // "pulseaudio" or "pipewire", as the run chose it; empty outside a run.
    static QString name();
    // A server address nobody listens on, for a backend that is to find no
    // server (given to the backend: the environment stays as it is, since
    // audio threads read it).
    static std::string deadAddress() { return "unix:/nonexistent/velldesk-no-server"; }

    // Runs `pactl` with `arguments`; its standard output when it succeeded.
    static std::optional<QString> pactl(const QStringList& arguments, int timeoutMs = 5000);
    // Loads a module; its index, or none.
    static std::optional<QString> loadModule(const QString& module, const QStringList& arguments);
    static bool unloadModule(const QString& index);
    static QString defaultSink();
    static QString defaultSource();
    // The index of the playing stream whose media name is `mediaName`.
    static std::optional<QString> sinkInputIndex(const QString& mediaName);

    // Waits for `process` to end, spinning the event loop; kills it after
    // `timeoutMs`. Whether it ended well.
    static bool finish(QProcess& process, int timeoutMs);

    // Starts `parecord` of `source` into `path`: raw 16 kHz mono float at
    // 20 ms latency, what the capture tests compare their own captures with.
    static void startParecord(QProcess& recorder, const QString& source, const QString& path);
};

// The samples of a file `parecord --raw --format=float32le` wrote; empty
// when unreadable.
std::vector<float> readRawFloats(const QString& path);

// The milliseconds of a steady tone of peak `amplitude`, played for
// `playedSeconds`, that `samples` (one channel at `rate`) lack: the played
// time less the time in which the tone is heard, counted in 5 ms windows
// whose level is at least half the tone's. Time the capture lost counts as
// missing as much as time it filled with silence.
double missingToneMilliseconds(const std::vector<float>& samples, double rate, double amplitude, double playedSeconds);

} // namespace vell::test
