// Search over transcripts (keyword, semantic, full text) and over
// everything. The query goes out exactly as given.
#include "Client/APIClientCalls.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/RecordingsClient.h"

#include <charconv>
#include <string_view>

namespace vell {

namespace {

// The shortest text that reads back as the same double, always with a
// fraction or an exponent: 0.35 stays "0.35", 1 becomes "1.0".
QString thresholdText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) // "n": nan and inf
        text += ".0";
    return QString::fromStdString(text);
}

} // namespace

QCoro::Task<SearchResponse> RecordingsClient::search(QString query, int limit, int offset)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/search"));
    spec.query(QueryList().add("q", query).addNumber("limit", limit).addNumber("offset", offset).items());
    co_return co_await request<SearchResponse>(std::move(spec));
}

QCoro::Task<SearchResponse> RecordingsClient::semanticSearch(QString query, int limit, double threshold)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/search/semantic"));
    spec.query(
        QueryList().add("q", query).addNumber("limit", limit).add("threshold", thresholdText(threshold)).items());
    co_return co_await request<SearchResponse>(std::move(spec));
}

QCoro::Task<SearchResponse> RecordingsClient::fullTextSearch(QString query, int limit, int offset)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/search/fts"));
    spec.query(QueryList().add("q", query).addNumber("limit", limit).addNumber("offset", offset).items());
    co_return co_await request<SearchResponse>(std::move(spec));
}

QCoro::Task<UnifiedSearchResponse> RecordingsClient::searchAll(QString query, int limit)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/search/all"));
    spec.query(QueryList().add("q", query).addNumber("limit", limit).items());
    co_return co_await request<UnifiedSearchResponse>(std::move(spec));
}

} // namespace vell
