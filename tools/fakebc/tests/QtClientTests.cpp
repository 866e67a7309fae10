// The faults as a Qt client sees them: the till's client is built on QNetworkAccessManager.

#include "FakeBcTestClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Repeats the main faults through QNetworkAccessManager, to show which of them Qt reports as
// errors and which it does not. Send runs one request to its end and copies error, status and body
// into a QtReply, so nothing refers to the Qt reply object afterwards. Tests set a fault on the
// server, send a batch of three contacts and compare the result with the stored count, which grows
// from one step to the next.
struct QtReply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

class QtClientTest : public FakeBcTest {
protected:
    QtReply Send(const QByteArray& method, const QString& url, const QByteArray& body = {}, int timeoutMs = 10000,
                 bool ifMatch = false)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + token));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        if (ifMatch) request.setRawHeader("If-Match", "*");
        // Aborts the request when no data moves for this long. The reply still emits finished, so
        // the loop below ends on a time-out too.
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
        QEventLoop loop;
        // Qt's network calls return at once and need a running event loop to progress. Connecting
        // before exec() makes sure the signal finds the loop.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QtReply out;
        out.error = reply->error();
        // Without a status line the attribute is invalid and toInt() gives 0.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An aborted reply may already be closed, and reading from a closed device gives only a
        // warning.
        out.body = reply->isOpen() ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return out;
    }
    QString Url(const std::string& path) const { return QString::fromStdString(server.BaseUrl() + path); }
    // Swaps the last segment of the company URL for "$batch", which sits beside it under the same
    // root.
    QString Batch3() const { return QString::fromStdString(server.CloudCompanyUrl()).replace("companies", "$batch"); }
    QByteArray ThreePosts() const
    {
        json requests = json::array();
        for (const char* id : {"0", "1", "2"})
            requests.push_back({{"method", "POST"},
                                {"id", id},
                                {"url", std::string("companies(") + companyId + ")/contacts"},
                                {"headers", {{"content-type", "application/json"}}},
                                {"body", {{"name", id}}}});
        return QByteArray::fromStdString(json{{"requests", requests}}.dump());
    }
    size_t Contacts() const { return server.EntitySet(companyId, "contacts").size(); }
};

TEST_F(QtClientTest, PagesPatchesAndPostsBatches)
{
    // With two records per page, the three receipts come as 2 and then 1. The filter matches all
    // three, so a total of 3 shows that the links lead through the whole result.
    server.SetPageSize(2);
    QString next = Url(CompanyPath("receipts") + "?$filter=" + Enc("cashRegisterCode ne 'C9'"));
    int records = 0;
    // The limit of five pages ends the test even if the links went round in a circle.
    for (int page = 0; page < 5 && !next.isEmpty(); ++page) {
        const QtReply r = Send("GET", next);
        ASSERT_EQ(r.error, QNetworkReply::NoError) << r.body.toStdString();
        const json body = json::parse(r.body.toStdString());
        records += static_cast<int>(body["value"].size());
        // The last page has no link; the empty default then ends the loop.
        next = QString::fromStdString(body.value("@odata.nextLink", ""));
    }
    EXPECT_EQ(records, 3);

    const QtReply patched = Send("PATCH", Url(CompanyPath("receipts(00000000-0000-4000-8000-000000000001)")),
                                 R"({"qty":9})", 10000, true);
    EXPECT_EQ(patched.status, 200) << patched.body.toStdString();

    const QtReply batch = Send("POST", Batch3(), ThreePosts());
    EXPECT_EQ(batch.status, 200) << batch.body.toStdString();
    EXPECT_EQ(Contacts(), 3u);
}

TEST_F(QtClientTest, BrokenRepliesAreNetworkErrors)
{
    fakebc::Fault f;
    f.target = "$batch";
    f.kind = fakebc::FaultKind::CloseMidReply;
    server.AddFault(f);
    EXPECT_NE(Send("POST", Batch3(), ThreePosts()).error, QNetworkReply::NoError);
    // Qt reports an error, yet all three contacts are stored. The next fault brings the count to 6
    // in the same way.
    EXPECT_EQ(Contacts(), 3u);

    f.kind = fakebc::FaultKind::DropAfterApply;
    server.AddFault(f);
    const QtReply dropped = Send("POST", Batch3(), ThreePosts());
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_TRUE(dropped.body.isEmpty());
    EXPECT_EQ(Contacts(), 6u);

    f.kind = fakebc::FaultKind::Delay;
    // Six times the 500 ms the client allows. The server may carry this batch out later, while the
    // next one runs, so the number of contacts is no longer fixed from here on.
    f.delayMs = 3000;
    server.AddFault(f);
    EXPECT_NE(Send("POST", Batch3(), ThreePosts(), 500).error, QNetworkReply::NoError);

    f.kind = fakebc::FaultKind::EmptyReply;
    server.AddFault(f);
    const QtReply empty = Send("POST", Batch3(), ThreePosts());
    // Qt sees an empty 200 as success, so a client has to check the body itself to notice this
    // fault.
    EXPECT_EQ(empty.error, QNetworkReply::NoError);
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.isEmpty());
}

} // namespace
