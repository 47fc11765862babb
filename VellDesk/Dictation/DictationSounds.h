#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

namespace vell {

// The two short cues of a dictation: "Morse" when it starts and "Pop" after
// a successful paste, played from the application's resources. A missing
// cue, or no output device, is silence, never an error. Main thread.
class DictationSounds final : public QObject {
    Q_OBJECT
public:
    explicit DictationSounds(QObject* parent = nullptr);
    ~DictationSounds() override;

    // The resource of a named cue, empty for an unknown name.
    static QString resourceFor(const QString& name);

    void play(const QString& name);

private:
    QHash<QString, QSoundEffect*> m_effects;
};

} // namespace vell
