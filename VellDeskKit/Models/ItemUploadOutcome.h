#pragma once

#include "Models/Item.h"

#include <string>
#include <utility>
#include <variant>

namespace vell {

// What an item upload became: an item, or (on a 202 reply) a recording the
// service is still processing. It has no JSON form of its own.
class ItemUploadOutcome final {
public:
    struct ProcessingRecording {
        std::string status;
        std::string recordingId;
    };

    static ItemUploadOutcome item(Item value) { return ItemUploadOutcome(std::move(value)); }
    static ItemUploadOutcome recording(std::string status, std::string recordingId)
    {
        return ItemUploadOutcome(ProcessingRecording { std::move(status), std::move(recordingId) });
    }

    bool isItem() const { return std::holds_alternative<Item>(m_value); }
    bool isRecording() const { return std::holds_alternative<ProcessingRecording>(m_value); }
    // Null when the outcome is the other case.
    const Item* itemValue() const { return std::get_if<Item>(&m_value); }
    const ProcessingRecording* recordingValue() const { return std::get_if<ProcessingRecording>(&m_value); }

    const std::variant<Item, ProcessingRecording>& value() const { return m_value; }

private:
    explicit ItemUploadOutcome(std::variant<Item, ProcessingRecording> value)
        : m_value(std::move(value))
    {
    }

    std::variant<Item, ProcessingRecording> m_value;
};

} // namespace vell
