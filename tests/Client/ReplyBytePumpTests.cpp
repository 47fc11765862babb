#include "Client/ReplyBytePump.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <gtest/gtest.h>
#include <vector>

using namespace vell;

namespace {

// A reply whose bytes and end the test hands over itself, as the network
// thread hands them to a real one: each piece with its readyRead.
class ScriptedReply final : public QNetworkReply {
public:
    ScriptedReply() { QIODevice::open(QIODevice::ReadOnly); }

    void deliver(const QByteArray& bytes)
    {
        m_buffer += bytes;
        Q_EMIT readyRead();
    }
    void end()
    {
        setFinished(true);
        Q_EMIT finished();
    }
    void abort() override { }
    qint64 bytesAvailable() const override { return m_buffer.size() + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 count = std::min<qint64>(most, m_buffer.size());
        std::copy_n(m_buffer.constData(), count, data);
        m_buffer.remove(0, count);
        return count;
    }

private:
    QByteArray m_buffer;
};

struct Seen {
    std::vector<std::pair<int, qsizetype>> pieces; // (turn, size)
    QByteArray bytes;
    int endedAtTurn = -1;
};

// One turn of the event loop each.
void spinTurns(int& turn, int count)
{
    for (int i = 0; i < count; ++i) {
        QCoreApplication::processEvents();
        ++turn;
    }
}

} // namespace

// Pieces the network hands over faster than one a turn, the last of them
// arriving in the same turn as the read that emptied the reply's buffer, still
// reach the consumer a piece a turn, in order and whole, and the end comes
// after the last of them.
TEST(ReplyBytePumpTest, PiecesArrivingInOneTurnAreHandedOnOneATurnAndTheEndAfterThem)
{
    auto* reply = new ScriptedReply;
    Seen seen;
    int turn = 0;
    const QPointer<ReplyBytePump> pump = ReplyBytePump::start(reply,
        { [&](QByteArrayView bytes) {
             seen.pieces.emplace_back(turn, bytes.size());
             seen.bytes.append(bytes.data(), bytes.size());
             return true;
         },
            [&] { seen.endedAtTurn = turn; }, [](const QString&) { ADD_FAILURE() << "failed"; },
            [] { ADD_FAILURE() << "cancelled"; } });
    spinTurns(turn, 1); // the pump's first look finds nothing yet

    QByteArray expected;
    QMetaObject::invokeMethod(
        reply,
        [&] {
            for (char c : { 'a', 'b', 'c' }) {
                const QByteArray piece(64 * 1024, c);
                expected += piece;
                reply->deliver(piece);
            }
            reply->end();
        },
        Qt::QueuedConnection);
    spinTurns(turn, 8);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(seen.bytes, expected);
    ASSERT_EQ(seen.pieces.size(), 3u);
    for (std::size_t i = 1; i < seen.pieces.size(); ++i)
        EXPECT_GT(seen.pieces[i].first, seen.pieces[i - 1].first) << "two pieces in one turn";
    EXPECT_GT(seen.endedAtTurn, seen.pieces.back().first);
    EXPECT_TRUE(pump.isNull()) << "the pump outlived its end";
}
