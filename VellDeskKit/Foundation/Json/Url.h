#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace vell {

// A URL carried in a wire record: the text exactly as the service wrote it,
// known to be a valid URL (QUrl in strict mode, not empty). Records keep the
// text so that encoding writes back what was read; views convert with
// toQUrl() at the edge.
class Url final {
public:
    Url() = default;

    // The text when it is a non-empty, strictly valid URL; no value otherwise.
    static std::optional<Url> parse(std::string_view text);

    const std::string& toString() const { return m_text; }
    QUrl toQUrl() const;
    bool isEmpty() const { return m_text.empty(); }

    friend bool operator==(const Url&, const Url&) = default;
    friend std::strong_ordering operator<=>(const Url&, const Url&) = default; // NOLINT(modernize-use-nullptr)

private:
    explicit Url(std::string text)
        : m_text(std::move(text))
    {
    }

    std::string m_text;
};

} // namespace vell
