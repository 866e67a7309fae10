// The fakebc program as scripts/run --demo starts it.

#include "FakeBcTestClient.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>

namespace {

// Runs the built program as a child process and judges it from outside, by its standard output,
// its HTTP replies and its exit code. ReadFirstLines turns the first two output lines into a
// Started: the base address, then a JSON object with ids, secret and URLs. The first test needs
// both before it can ask for a token, and the token before it can read a page. The second test
// expects a failed start to end by itself with nothing on standard output.
struct Started {
    std::string baseUrl;
    json info;
};

Started ReadFirstLines(QProcess& process)
{
    Started s;
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until two newlines are in. At most 100 rounds
    // of 100 ms bound the wait to about 10 seconds.
    for (int i = 0; i < 100 && out.count('\n') < 2; ++i) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    const QList<QByteArray> lines = out.split('\n');
    // On a time-out the missing parts stay at their defaults or parse as discarded, and the
    // caller's assertions on baseUrl and info then fail.
    if (lines.size() >= 2) {
        s.baseUrl = lines[0].toStdString();
        s.info = json::parse(lines[1].toStdString(), nullptr, false);
    }
    return s;
}

TEST(FakeBcExecutable, PrintsItsAddressAndServesItsData)
{
    TempFolder folder;
    json fixture = SmallFixture();
    // With no secret in the data, the 40 characters checked below must come from the program.
    fixture["service"].erase("clientSecret");
    QFile file(folder.File("data.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(fixture.dump()));
    file.close();

    QProcess process;
    process.start(FAKEBC_EXECUTABLE, {"--data", folder.File("data.json"), "--page-size", "1"});
    ASSERT_TRUE(process.waitForStarted());
    const Started s = ReadFirstLines(process);
    ASSERT_EQ(s.baseUrl.rfind("http://127.0.0.1:", 0), 0u) << s.baseUrl;
    const int port = std::stoi(s.baseUrl.substr(17));
    ASSERT_TRUE(s.info.is_object());
    EXPECT_EQ(s.info["companyId"], companyId);
    const std::string secret = s.info["clientSecret"];
    EXPECT_EQ(secret.size(), 40u); // made up for this run

    httplib::Client cli("127.0.0.1", port);
    const std::string form = "grant_type=client_credentials&client_id=" + Enc(s.info["clientId"])
        + "&client_secret=" + Enc(secret) + "&scope=" + Enc(s.info["scope"]);
    const auto tokenReply = cli.Post("/" + s.info["directoryId"].get<std::string>() + "/oauth2/v2.0/token", form,
                                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(tokenReply);
    ASSERT_EQ(tokenReply->status, 200) << tokenReply->body;
    const std::string token = json::parse(tokenReply->body)["access_token"];
    // The URL is absolute, while the client already holds host and port, so the base is cut off.
    const std::string path = s.info["cloudCompanyUrl"].get<std::string>().substr(s.baseUrl.size()) + "(" + companyId
        + ")/receipts";
    const auto page = cli.Get(path, {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(page);
    EXPECT_EQ(json::parse(page->body)["value"].size(), 1u); // --page-size 1

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    // A normal exit with code 0 means the program handled the request to stop and was not ended by
    // the signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(FakeBcExecutable, RefusesBadArgumentsAndData)
{
    TempFolder folder;
    QFile file(folder.File("bad.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"companies": [{"name": "no id"}]})");
    file.close();
    const struct {
        QStringList args;
        // Unusable arguments give 2, unusable data gives 1.
        int code;
    } cases[] = {
        {{"--port", "x"}, 2},
        {{"--bogus"}, 2},
        {{"--data", folder.File("missing.json")}, 1},
        {{"--data", folder.File("bad.json")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess process;
        process.start(FAKEBC_EXECUTABLE, c.args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), c.code);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

} // namespace
