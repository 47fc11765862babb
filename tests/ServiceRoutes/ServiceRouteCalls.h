#pragma once

// The calls of the development service's route test (ServiceRoutesTests.cpp),
// one for each operation of the client, in an order that lets each call use
// what an earlier one made. They are compiled in a few sources of their own:
// each call's checks and awaits are code of their own.
#include "Client/APIClient.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Json/Uuid.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vell::test::service_routes {

template <class T> T run(QCoro::Task<T> task)
{
    return vell::test::awaitTask(std::move(task), 10000);
}

template <class T> std::vector<T> drain(AsyncStream<T> stream)
{
    auto all = [](AsyncStream<T> source) -> QCoro::Task<std::vector<T>> {
        std::vector<T> events;
        while (auto value = co_await source.next())
            events.push_back(std::move(*value));
        co_return events;
    };
    return run(all(std::move(stream)));
}

inline QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// What earlier calls handed back, for the calls that need an id.
struct Ids {
    QString recording;
    QString newRecording;
    QString folder;
    QString chat;
    QString person;
    QString otherPerson;
    QString item;
    QString otherItem;
    QString space;
    QString pack;
    QString entity;
    QString proposal;
    QString connection;
    QString agent;
    QString run;
    QString action;
    QString reminder;
    QString comparison;
    QString actionItem;
    QString device;
    QString telegramCode;
    Uuid entry {};
    Uuid word {};
    QString audioFile;
};

struct Call {
    const char* operation; // the client's operation, as it is named there
    std::function<void(APIClient&, Ids&, DevService&)> call;
};

// The calls of each part of the interface, in the order they are made.
std::vector<Call> accountCalls();
std::vector<Call> libraryCalls();
std::vector<Call> brainAndChatCalls();
std::vector<Call> desktopAndAgentCalls();

} // namespace vell::test::service_routes
