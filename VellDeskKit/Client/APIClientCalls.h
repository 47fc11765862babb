#pragma once

// The bodies of APIClient's generic call templates, apart from the class so
// that what only calls its named operations parses neither the request's
// body nor the JSON codec.
#include "Client/APIClient.h"
#include "Client/APIRequest.h"
#include "Client/ClientFamily.h"
#include "Foundation/Json/JsonCodec.h"

namespace vell {

template <class T> T APIClient::decodeReply(const QByteArray& body)
{
    try {
        return json::decode<T>(body);
    } catch (const APIError&) {
        throw;
    } catch (...) {
        throw APIError::decodingError(std::current_exception());
    }
}

template <class T> QCoro::Task<T> APIClient::request(APIRequest spec)
{
    const QByteArray body = co_await requestData(std::move(spec));
    co_return decodeReply<T>(body);
}

template <class T> QCoro::Task<T> APIClient::request(HTTPMethod method, QString path)
{
    APIRequest spec(method, std::move(path));
    co_return co_await request<T>(std::move(spec));
}

template <class T> QCoro::Task<T> ClientFamily::request(APIRequest spec)
{
    return m_client.request<T>(std::move(spec));
}

inline QCoro::Task<void> ClientFamily::requestVoid(APIRequest spec)
{
    return m_client.requestVoid(std::move(spec));
}

inline QCoro::Task<QByteArray> ClientFamily::requestData(APIRequest spec)
{
    return m_client.requestData(std::move(spec));
}

} // namespace vell
