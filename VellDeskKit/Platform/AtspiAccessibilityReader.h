#pragma once

#include "Platform/AccessibilityReader.h"

#include <chrono>

namespace vell {

class AtspiWorker;

// AccessibilityReader over AT-SPI2, on the shared accessibility worker,
// asking the accessibility bus itself, the calls that do not wait on each
// other sent together. The focused element is found afresh each time by
// walking the active windows of the application a level at a time (bounded
// in depth, in elements and in time); offsets on the bus are code points,
// and only the requested window of text is read.
class AtspiAccessibilityReader final : public AccessibilityReader {
public:
    // The most elements one search visits, and the time it may take.
    static constexpr int kMaxVisited = 4000;
    static constexpr int kMaxDepth = 48;
    static constexpr std::chrono::milliseconds kSearchBudget { 1500 };

    explicit AtspiAccessibilityReader(AtspiWorker& worker);

    QCoro::Task<std::optional<FocusedText>> focusedText(
        std::optional<std::int64_t> processId, TextWindow window) override;
    QCoro::Task<std::optional<QString>> applicationName(std::int64_t processId) override;

private:
    AtspiWorker& m_worker;
};

} // namespace vell
