#pragma once

#include "Foundation/Json/JsonNode.h"

#include <cstddef>
#include <string_view>

class QByteArray;

namespace vell::json {

// How far past its end the parser may read a text.
inline constexpr std::size_t kParsePadding = 64;

// Text whose memory stays readable for at least kParsePadding bytes past its
// end (what those bytes hold does not matter): it is parsed where it lies,
// without a copy.
struct PaddedText {
    std::string_view text;
};

namespace detail {
class ThreadState;
}

// One of the thread's parsers held for documents parsed one after another
// (the frames of a stream), so that each of them skips finding a free parser
// and giving it back. Documents parsed with a lease must not overlap: the
// next one reuses the parser of the last. Hold it only while parsing runs
// without a break (never across a co_await), since any other document on the
// thread meanwhile needs a parser of its own.
class ParserLease final {
public:
    ParserLease();
    ~ParserLease();
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

private:
    friend class Document;
    detail::ThreadState* m_state;
    std::size_t m_slot;
};

// One parsed JSON document. Parsing reuses a parser kept per thread (a
// document parsed while another is alive on the same thread gets a parser of
// its own). Create it on the stack, read it through root(), and let it go;
// every Node taken from it dies with it.
class Document final {
public:
    // Throws DecodeError (invalid JSON) when the text is not one well-formed
    // JSON value, not valid UTF-8, or nested deeper than kMaxDepth.
    explicit Document(std::string_view json);
    // Parsed where it lies when the array's capacity keeps kParsePadding
    // bytes past its end (a reply body does), else copied.
    explicit Document(const QByteArray& json);
    explicit Document(PaddedText json);
    // With the parser of a lease, which must outlive the document.
    Document(PaddedText json, ParserLease& lease);
    explicit Document(const char* json)
        : Document(std::string_view(json))
    {
    }
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Node& root() const { return m_root; }

private:
    void parse(std::string_view json, bool padded);

    detail::ThreadState* m_state;
    bool m_leased = false;
    std::size_t m_slot = 0;
    std::size_t m_pathMark = 0;
    Node m_root;
};

} // namespace vell::json
