// Arbitrary bytes decoded as a recording detail and as an inbox page. What
// decodes must encode, decode again and encode to the same text; the detail's
// computed texts must hold for whatever values came in.
// Links: VellDeskKit::Models

#include "Models/InboxResponse.h"
#include "Models/RecordingDetail.h"
#include "support/FuzzRoundTrip.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto detail = vell::fuzz::tryDecode<vell::RecordingDetail>(text)) {
        for (const vell::Segment& segment : detail->segments) {
            if (segment.formattedStartTime().size() < 5)
                std::abort();
            (void)segment.durationMs();
            (void)segment.speakerDisplayLabel("ru");
        }
        vell::fuzz::checkRoundTrip(*detail);
        vell::fuzz::checkRoundTrip(detail->withTitle(std::nullopt).withSummaryGeneration(std::nullopt));
    }

    if (const auto page = vell::fuzz::tryDecode<vell::InboxResponse>(text)) {
        vell::fuzz::checkRoundTrip(*page);
        const auto again = vell::json::decode<vell::InboxResponse>(vell::json::encode(*page));
        // Dates are written in whole seconds, so only pages without fractions
        // compare equal after a round trip; ids, flags and order always do.
        if (again.rows.size() != page->rows.size() || again.hasMore != page->hasMore
            || again.nextCursor != page->nextCursor)
            std::abort();
    }
    return 0;
}
