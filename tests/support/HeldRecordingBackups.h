#pragma once

#include "support/CountingRecordingBackups.h"

namespace vell::test {

// Recording backups whose reads answer with what the test holds: the same
// manifest (none by default) and saved segments for every recording. Set
// them before a read starts; reads run on a worker.
class HeldRecordingBackups final : public CountingRecordingBackups {
public:
    std::optional<RecordingBackupManifest> manifest;
    std::vector<LiveTranscriptSegment> segments;

    std::optional<RecordingBackupManifest> loadManifest(const QString&) const override { return manifest; }
    std::vector<LiveTranscriptSegment> loadSegments(const QString&) const override { return segments; }
};

} // namespace vell::test
