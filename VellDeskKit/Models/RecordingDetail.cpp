/*
 * Builds changed copies of a recording detail and compiles the codecs of the detail and its
 * highlights. Each public method hands a member pointer and the new value to one helper, which
 * copies the whole detail, transcript included, and leaves the original untouched.
 */
#include "Models/RecordingDetail.h"

#include "Foundation/Json/JsonCodec.h"

#include <utility>

namespace vell {

namespace {

// Owner is deduced apart from RecordingDetail because a pointer to an inherited member has the
// base's type: &RecordingDetail::title points into RecordingCommonFields.
template <class Owner, class T>
RecordingDetail replaced(const RecordingDetail& detail, std::optional<T> Owner::*field, std::optional<T> value)
{
    RecordingDetail copy = detail;
    copy.*field = std::move(value);
    return copy;
}

} // namespace

RecordingDetail RecordingDetail::withTitle(std::optional<std::string> newTitle) const
{
    return replaced(*this, &RecordingDetail::title, std::move(newTitle));
}

RecordingDetail RecordingDetail::withSummary(std::optional<Summary> newSummary) const
{
    return replaced(*this, &RecordingDetail::summary, std::move(newSummary));
}

RecordingDetail RecordingDetail::withSummaryGeneration(std::optional<SummaryGenerationState> state) const
{
    return replaced(*this, &RecordingDetail::summaryGeneration, std::move(state));
}

RecordingDetail RecordingDetail::withSummaryAudio(std::optional<SummaryAudioState> state) const
{
    return replaced(*this, &RecordingDetail::summaryAudio, std::move(state));
}

} // namespace vell

template struct vell::json::Codec<vell::RecordingHighlight>;
template struct vell::json::Codec<vell::RecordingDetail>;
