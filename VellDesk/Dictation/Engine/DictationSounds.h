#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

namespace vell {

class PulseAudioPlayback;
struct DecodedAudio;

// The two short cues of a dictation: "Morse" when it starts and "Pop" after
// a successful paste, played from the application's resources through a
// playback stream of their own. A missing cue, or no output device, is
// silence with a log line, never an error. Main thread.
class DictationSounds final : public QObject {
    Q_OBJECT
public:
    explicit DictationSounds(QObject* parent = nullptr);
    ~DictationSounds() override;

    // The resource of a named cue, empty for an unknown name.
    static QString resourceFor(const QString& name);
    // The named cue's samples, at the volume it plays at; none for an unknown
    // name or a resource that is not a 16-bit WAV file.
    static std::shared_ptr<const DecodedAudio> load(const QString& name);

    // Plays the cue; its stream opens on the first play and stays open, so
    // the next play starts without decoding or connecting again.
    void play(const QString& name);
    // Whether the named cue's stream is open.
    bool isOpen(const QString& name) const;

Q_SIGNALS:
    // A cue's first play has opened its stream, or failed to.
    void cueOpened(const QString& name, bool opened);

private:
    struct Cue;
    QCoro::Task<void> open(QString name);

    std::map<QString, std::unique_ptr<Cue>> m_cues;
};

} // namespace vell
