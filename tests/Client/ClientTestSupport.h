#pragma once

#include "Client/APIClient.h"
#include "Foundation/Async/AsyncStream.h"
#include "support/AwaitTask.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <exception>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace vell::test {

// Runs a task to completion in a nested event loop (tests only) and returns
// its value or rethrows its error.
template <class T> T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    return awaitTask(std::move(task), timeoutMs);
}

// A file of these bytes in a folder that lives as long as the test program.
inline QString fixtureFile(const QString& name, const QByteArray& bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Drains a stream until it ends.
template <class T> std::vector<T> collect(AsyncStream<T> stream, int timeoutMs = 10000)
{
    auto drain = [](AsyncStream<T> source) -> QCoro::Task<std::vector<T>> {
        std::vector<T> all;
        while (auto value = co_await source.next())
            all.push_back(std::move(*value));
        co_return all;
    };
    return runTask(drain(std::move(stream)), timeoutMs);
}

// The error of type E a task fails with; fails the test when it succeeds or
// fails otherwise.
template <class E, class T> std::optional<E> failureOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try {
        runTask(std::move(task), timeoutMs);
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the task succeeded";
    return std::nullopt;
}

template <class T> std::optional<APIError> apiErrorOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    return failureOf<APIError>(std::move(task), timeoutMs);
}

} // namespace vell::test
