#pragma once

#include "Client/APIClient.h"

#include <QByteArray>
#include <QCoroTask>

namespace vell {

class APIRequest;

// One family of the service's operations (recordings, the inbox, the Brain,
// ...). It holds no state of its own: every call is built and sent by the one
// client it belongs to, with its token refresh, deadlines, reply bounds and
// error mapping. The client makes each family once and hands it out.
class ClientFamily {
public:
    using UploadProgress = APIClient::UploadProgress;

    explicit ClientFamily(APIClient& client)
        : m_client(client)
    {
    }
    ClientFamily(const ClientFamily&) = delete;
    ClientFamily& operator=(const ClientFamily&) = delete;

protected:
    ~ClientFamily() = default;

    // The client's three call operations (Client/APIClientCalls.h).
    template <class T> QCoro::Task<T> request(APIRequest spec);
    QCoro::Task<void> requestVoid(APIRequest spec);
    QCoro::Task<QByteArray> requestData(APIRequest spec);

    APIClient& m_client;
};

} // namespace vell
