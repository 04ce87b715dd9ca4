/*
 * Runs the update checker against an HTTP server on the loopback address and checks the status and
 * version it reports. The fixture owns the server; a typical test sets the server's reply, builds
 * a checker on the feed address, starts it and polls until the status is no longer `checking`.
 * Tests that hold back part of a reply need a fixed order: set the reply, start the check, wait
 * until the request has arrived, and only then act on the checker or open the gate. The
 * UpdateCheckerVersions tests use no server and call the parsing and comparing functions directly.
 */
#include "processor/UpdateChecker.h"

#include "processor/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using brevaro::UpdateChecker;
using brevaro::test::LoopbackHttpServer;
using namespace std::chrono_literals;

// Used both to build the address and to check the request line the server received, so the two
// cannot drift apart.
const std::string feedPath = "/updates/brevaro/latest.json";

// Deadlines are generous so that a loaded two-core machine never fails a test that is merely slow; a
// healthy check against the loopback server takes milliseconds.
constexpr auto resultDeadline = 30s;
// The same 30 s as resultDeadline, as the plain count of milliseconds that waitForThreadToExit
// takes.
constexpr int threadExitDeadlineMs = 30000;

// A cancelled download returns within about a second; without cancellation the connection would stay
// open until the 6 s stall limit of the download ends it (5.5 s after the settle time below).
constexpr auto cancelledDestructionLimit = 4s;
// Counts against the stall limit: after 500 ms an uncancelled read still has about 5.5 s to go,
// well over the 4 s limit. With a settle time above 2 s the rest would drop below 4 s, and a
// missing cancellation would pass unnoticed.
constexpr auto settleTime = 500ms;

std::string okResponse (const std::string& body)
{
    return LoopbackHttpServer::response (200, "OK", body);
}

// Puts `latest` in unescaped, so a quote or backslash would break the JSON; raw bytes such as \xff
// pass through unchanged, which the invalid UTF-8 case relies on.
std::string feedDocument (const std::string& latest)
{
    return "{\"latest\":\"" + latest + "\"}";
}

// A valid feed document naming 1.0.3, padded to exactly `size` bytes.
std::string paddedFeedDocument (size_t size)
{
    // Head and tail take 29 + 2 = 31 bytes, so a size of 65536 gets 65505 padding characters.
    // `size` must be at least 31, as the unsigned subtraction below would wrap around for less.
    const std::string head = "{\"latest\":\"1.0.3\",\"padding\":\"";
    const std::string tail = "\"}";
    return head + std::string (size - head.size() - tail.size(), 'x') + tail;
}

// Call this only after startCheck: `idle` is not `checking` either and would be returned at once.
// When the deadline passes, the last status read is still `checking`, so the caller's expectation
// fails instead of the test hanging.
UpdateChecker::StatusInfo waitForResult (const UpdateChecker& checker)
{
    const auto deadline = std::chrono::steady_clock::now() + resultDeadline;
    auto info = checker.getStatus();

    while (info.status == UpdateChecker::checking && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (2ms);
        info = checker.getStatus();
    }

    return info;
}

// GoogleTest builds a new fixture for each test, so every test has its own server and counts its
// requests from zero. The environment is set once, before the first test of the suite, and stays
// set for the rest of the process.
class UpdateCheckerTest : public ::testing::Test
{
protected:
    // A proxy configured on a CI machine must not take the loopback requests elsewhere.
    static void SetUpTestSuite()
    {
        ::setenv ("no_proxy", "127.0.0.1", 1);
        ::setenv ("NO_PROXY", "127.0.0.1", 1);
    }

    juce::URL feedAddress() const { return juce::URL (server.urlFor (feedPath)); }

    // One complete check with `checker` against the server's current reply; the thread has ended on return.
    UpdateChecker::StatusInfo check (UpdateChecker& checker, const juce::String& runningVersion)
    {
        checker.startCheck (runningVersion);
        const auto info = waitForResult (checker);
        // The result may be visible slightly before the thread has ended. Waiting for the end as
        // well lets the caller start the same checker again without the new start being ignored.
        EXPECT_TRUE (checker.waitForThreadToExit (threadExitDeadlineMs));
        return info;
    }

    // Outlives the checkers, which are local to the test bodies, so no check is still running when
    // its server goes away.
    LoopbackHttpServer server;
};

TEST_F (UpdateCheckerTest, StartsIdleAndStartsNoThreadUntilAsked)
{
    // Built without an address and never started, so the test sends nothing to the outside.
    UpdateChecker productChecker;
    UpdateChecker testChecker (feedAddress());

    for (auto* checker : { &productChecker, &testChecker })
    {
        EXPECT_EQ (checker->getStatus().status, UpdateChecker::idle);
        EXPECT_TRUE (checker->getStatus().latestVersion.isEmpty());
        EXPECT_FALSE (checker->isThreadRunning());
        EXPECT_EQ (checker->getThreadName(), "Brevaro update check");
    }

    // The wait is expected to time out: 200 ms pass without a request, which shows that
    // construction alone does not contact the feed.
    EXPECT_FALSE (server.waitForRequests (1, 200ms));
}

// One reply of the server and the verdict expected from a checker whose running version is 1.0.2.
struct FeedCase
{
    const char* name;
    // The complete HTTP answer, headers included. A std::string, because two of the bodies contain
    // a zero byte that would end a C string.
    std::string reply;
    UpdateChecker::Status status;
    // The version to be reported; empty for each case that fails.
    const char* latest;
};

// The error and redirect cases carry a valid document naming 1.0.3, so a checker that ignored the
// HTTP status would report an update and fail the case. The size cases sit on both sides of the
// limit, 65536 and 65537 bytes, and the upper one is repeated without a Content-Length, when the
// size shows only while reading. The deep nesting is exactly 65536 bytes long, so its size alone
// does not rule it out.
std::vector<FeedCase> feedCases (const std::string& redirectTarget)
{
    // Promises 100 bytes but sends 18. Those 18 are a complete document, so only the missing bytes
    // can make the check fail.
    const auto cutShort = std::string ("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n")
                          + feedDocument ("1.0.3");
    // Without a Content-Length the closing of the connection marks the end of the body.
    const auto withoutLength = std::string ("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const auto latest103 = feedDocument ("1.0.3");

    return {
        { "newer version", okResponse (latest103), UpdateChecker::updateAvailable, "1.0.3" },
        { "same version", okResponse (feedDocument ("1.0.2")), UpdateChecker::upToDate, "1.0.2" },
        { "older version", okResponse (feedDocument ("1.0.1")), UpdateChecker::upToDate, "1.0.1" },
        { "status 203", LoopbackHttpServer::response (203, "Non-Authoritative", latest103),
          UpdateChecker::updateAvailable, "1.0.3" },
        { "status 299", LoopbackHttpServer::response (299, "Custom", latest103),
          UpdateChecker::updateAvailable, "1.0.3" },
        { "status 300", LoopbackHttpServer::response (300, "Multiple Choices", latest103),
          UpdateChecker::failed, "" },
        { "not found", LoopbackHttpServer::response (404, "Not Found", latest103),
          UpdateChecker::failed, "" },
        { "server error", LoopbackHttpServer::response (500, "Internal Server Error", latest103),
          UpdateChecker::failed, "" },
        { "moved permanently", LoopbackHttpServer::response (301, "Moved Permanently", latest103,
                                                             "Location: " + redirectTarget + "\r\n"),
          UpdateChecker::failed, "" },
        { "found elsewhere", LoopbackHttpServer::response (302, "Found", latest103,
                                                           "Location: " + redirectTarget + "\r\n"),
          UpdateChecker::failed, "" },
        { "no content", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", UpdateChecker::failed, "" },
        { "empty body", okResponse (""), UpdateChecker::failed, "" },
        { "empty object", okResponse ("{}"), UpdateChecker::failed, "" },
        { "array", okResponse ("[" + latest103 + "]"), UpdateChecker::failed, "" },
        { "not JSON", okResponse ("latest=1.0.3"), UpdateChecker::failed, "" },
        { "empty latest", okResponse (feedDocument ("")), UpdateChecker::failed, "" },
        { "latest as a number", okResponse ("{\"latest\": 2}"), UpdateChecker::updateAvailable, "2" },
        { "latest as an object", okResponse ("{\"latest\": {\"major\": 2}}"), UpdateChecker::failed, "" },
        { "latest as a boolean", okResponse ("{\"latest\": true}"), UpdateChecker::failed, "" },
        { "latest without numbers", okResponse (feedDocument ("r1.0.3")), UpdateChecker::upToDate, "r1.0.3" },
        { "text ends at a zero byte", okResponse (latest103 + std::string (1, '\0') + "garbage"),
          UpdateChecker::updateAvailable, "1.0.3" },
        { "zero byte first", okResponse (std::string (1, '\0') + latest103), UpdateChecker::failed, "" },
        { "invalid UTF-8", okResponse (feedDocument ("1.0.3\xff")), UpdateChecker::failed, "" },
        { "body cut short", cutShort, UpdateChecker::failed, "" },
        { "body without a length", withoutLength + latest103, UpdateChecker::updateAvailable, "1.0.3" },
        { "largest body", okResponse (paddedFeedDocument (65536)), UpdateChecker::updateAvailable, "1.0.3" },
        { "one byte too many", okResponse (paddedFeedDocument (65537)), UpdateChecker::failed, "" },
        { "one byte too many without a length", withoutLength + paddedFeedDocument (65537),
          UpdateChecker::failed, "" },
        { "a megabyte", okResponse (paddedFeedDocument (1 << 20)), UpdateChecker::failed, "" },
        { "deep nesting", okResponse (std::string (65536, '[')), UpdateChecker::failed, "" },
    };
}

TEST_F (UpdateCheckerTest, JudgesTheFeedsAnswer)
{
    // The redirect target is on the same server but under another path, so following it would show
    // up both in the request count and in the last request line.
    for (const auto& feedCase : feedCases (server.urlFor ("/moved/latest.json")))
    {
        SCOPED_TRACE (feedCase.name);
        server.setReply ({ feedCase.reply });
        // The server counts on through all cases, so each one compares with the count at its own
        // start.
        const auto requestsBefore = server.getRequestCount();

        UpdateChecker checker (feedAddress());
        const auto info = check (checker, "1.0.2");

        EXPECT_EQ (info.status, feedCase.status);
        EXPECT_EQ (info.latestVersion, juce::String (feedCase.latest));

        // Exactly one request: a redirect is never followed.
        EXPECT_EQ (server.getRequestCount(), requestsBefore + 1);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ (server.getLastRequest().rfind ("GET " + feedPath + " HTTP/1.1\r\n", 0), 0u)
            << server.getLastRequest();
    }
}

TEST_F (UpdateCheckerTest, ComparesTheFeedsVersionWithTheRunningOne)
{
    struct Row
    {
        const char* running;
        const char* latest;
        UpdateChecker::Status status;
    };

    const Row rows[] = {
        { "1.0.2", "1.0.3", UpdateChecker::updateAvailable },
        { "1.0.2", "1.0.2", UpdateChecker::upToDate },
        { "1.0.2", "1.0", UpdateChecker::upToDate },
        { "1.0.2", "1.0.2.1", UpdateChecker::updateAvailable },
        { "1.0.2", "1.0.2.0", UpdateChecker::upToDate },
        { "1.0.2", "1.0.10", UpdateChecker::updateAvailable },
        { "1.0.2", "2", UpdateChecker::updateAvailable },
        { "1.0.2", "1.0.3-beta", UpdateChecker::updateAvailable },
        { "1.0.2", "1.0.2-beta", UpdateChecker::upToDate },
        { "1.0.2", "r1.0.3", UpdateChecker::upToDate },
        { "1.0.2", "1.0.12345678901", UpdateChecker::upToDate },
        // An empty running version stands for the product's own version.
        { "", "1.0.2", UpdateChecker::upToDate },
        { "", "1.0.3", UpdateChecker::updateAvailable },
        { "1.0.2-beta", "1.0.2", UpdateChecker::updateAvailable },
    };

    // One checker for every row: each check starts afresh after the previous one has ended.
    UpdateChecker checker (feedAddress());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string ("running ") + row.running + ", feed " + row.latest);
        server.setReply ({ okResponse (feedDocument (row.latest)) });

        const auto info = check (checker, row.running);

        EXPECT_EQ (info.status, row.status);
        // The feed's version is reported even when it is not newer.
        EXPECT_EQ (info.latestVersion, juce::String (row.latest));
    }
}

TEST (UpdateCheckerVersions, ParsesLeadingNumbersAndSuffix)
{
    struct Row
    {
        std::string text;
        std::vector<int> numbers;
        std::string suffix;
    };

    // A number has at most nine digits, so 999999999 still fits an int. One digit more makes the
    // whole version unreadable: 1.10000000000 loses its leading 1 too, and both results are empty.
    // A dot belongs to the numbers only when a digit follows it, so 1..2 gives 1 and the suffix
    // "..2".
    const Row rows[] = {
        { "1.0.2", { 1, 0, 2 }, "" },
        { "1.2.3-beta4", { 1, 2, 3 }, "-beta4" },
        { "1.2.", { 1, 2 }, "." },
        { "1..2", { 1 }, "..2" },
        { "r1.2", {}, "r1.2" },
        { "1.10000000000", {}, "" },
        { "", {}, "" },
        { "7", { 7 }, "" },
        { "007.08", { 7, 8 }, "" },
        { "999999999.1", { 999999999, 1 }, "" },
        { "1234567890", {}, "" },
        { "1.2 beta", { 1, 2 }, " beta" },
        { ".1", {}, ".1" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // Filled beforehand so that a parser that leaves an output untouched is caught; for the
        // empty text, 42 and "stale" would otherwise remain.
        std::vector<int> numbers { 42 };
        std::string suffix = "stale";
        UpdateChecker::parseVersion (row.text, numbers, suffix);
        EXPECT_EQ (numbers, row.numbers);
        EXPECT_EQ (suffix, row.suffix);
    }
}

TEST (UpdateCheckerVersions, SplitsTheTrailingNumberOfASuffix)
{
    // Only digits at the very end are split off, and they stay text: -rc10 gives "-rc" and "10",
    // while -2b ends in a letter and stays whole.
    const std::pair<std::string, std::pair<std::string, std::string>> rows[] = {
        { "-rc10", { "-rc", "10" } }, { "-beta", { "-beta", "" } }, { "7", { "", "7" } },
        { "", { "", "" } },           { "-2b", { "-2b", "" } },
    };

    for (const auto& [suffix, expected] : rows)
    {
        SCOPED_TRACE (suffix);
        std::string text, digits;
        UpdateChecker::splitTrailingNumber (suffix, text, digits);
        EXPECT_EQ (text, expected.first);
        EXPECT_EQ (digits, expected.second);
    }
}

TEST (UpdateCheckerVersions, OrdersPreReleasesAndSuffixes)
{
    struct Row
    {
        const char* latest;
        const char* current;
        // Strictly newer: equal versions give false in either position.
        bool newer;
    };

    // Many pairs appear in both orders, so a comparison that calls each side newer than the other
    // fails. As text, rc10 would sort before rc9, since '1' < '9'; as numbers, 10 > 9. The
    // ten-digit counter falls back to text, where '1' < '2' makes it the older one. The byte 0xc3
    // is 195 unsigned and beats 'e' (101), but would be negative as a signed char.
    const Row rows[] = {
        { "1.0.2", "1.0.2-beta", true },               // a release beats its pre-release
        { "1.0.2-beta", "1.0.2", false },
        { "1.0.2-rc10", "1.0.2-rc9", true },           // trailing counters compare as numbers
        { "1.0.2-rc9", "1.0.2-rc10", false },
        { "1.0.2-rc010", "1.0.2-rc9", true },
        { "1.0.2-rc1", "1.0.2-rc1", false },
        { "1.0.2-beta", "1.0.2-alpha", true },         // otherwise byte by byte
        { "1.0.2-alpha", "1.0.2-beta", false },
        { "1.0.2-beta", "1.0.2-beta", false },
        { "1.0.2-beta", "1.0.2-beta2", false },        // a prefix is the smaller
        { "1.0.2-beta2", "1.0.2-beta", true },
        { "1.0.2-rc1234567890", "1.0.2-rc2", false },  // a counter over 9 digits compares as text
        { "1.0.2-\xc3\xa9", "1.0.2-e", true },         // bytes compare unsigned
        { "1.2", "1.2.", true },                       // a trailing dot is a suffix
        { "1.2.", "1.2", false },
        { "2", "1.999999999", true },
        { "1.0.2", "r1", false },                      // nothing is newer than an unreadable version
        { "", "1.0.2", false },
        { "1.0.2", "", false },
        { "1.0.3", "1.0.12345678901", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.latest) + " vs " + row.current);
        // One row holds bytes outside ASCII, which have to be decoded as UTF-8 explicitly.
        EXPECT_EQ (UpdateChecker::isNewerVersion (juce::String::fromUTF8 (row.latest),
                                                  juce::String::fromUTF8 (row.current)),
                   row.newer);
    }
}

TEST_F (UpdateCheckerTest, RefusesPlainHttpOutsideTheLoopbackAddress)
{
    const auto port = std::to_string (server.getPort());
    // Each address leads to the test server's own port, so a request let through would be counted.
    // The first uses a name instead of the literal address. In the second, the part before the @
    // is user information, which only looks like an allowed host at the start of the text. The
    // third has another scheme.
    const std::string refused[] = {
        "http://localhost:" + port + feedPath,
        "http://127.0.0.1:1@127.0.0.1:" + port + feedPath,
        "ftp://127.0.0.1:" + port + feedPath,
    };

    // A good answer is ready, so an address that was fetched after all would give
    // `updateAvailable`.
    server.setReply ({ okResponse (feedDocument ("1.0.3")) });

    for (const auto& address : refused)
    {
        SCOPED_TRACE (address);
        UpdateChecker checker { juce::URL (address) };
        const auto info = check (checker, "1.0.2");
        EXPECT_EQ (info.status, UpdateChecker::failed);
        EXPECT_TRUE (info.latestVersion.isEmpty());
    }

    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST_F (UpdateCheckerTest, SpeaksTlsToAnHttpsAddress)
{
    // The plain server hangs up on the TLS handshake: an https address is never fetched as plain http.
    server.setReply ({ okResponse (feedDocument ("1.0.3")) });
    UpdateChecker checker { juce::URL ("https://127.0.0.1:" + std::to_string (server.getPort()) + feedPath) };

    const auto info = check (checker, "1.0.2");

    EXPECT_EQ (info.status, UpdateChecker::failed);
    // A fallback to plain http would have reached this server as an ordinary request and been
    // counted.
    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST_F (UpdateCheckerTest, FailsWhenNothingListens)
{
    std::string address;

    {
        // Lives only for this block: it supplies an address with a real port, on which nothing
        // listens once it is destroyed.
        LoopbackHttpServer closed;
        address = closed.urlFor (feedPath);
    }

    UpdateChecker checker { juce::URL (address) };
    const auto info = check (checker, "1.0.2");

    EXPECT_EQ (info.status, UpdateChecker::failed);
    EXPECT_TRUE (info.latestVersion.isEmpty());
}

TEST_F (UpdateCheckerTest, IgnoresASecondStartWhileACheckRuns)
{
    // The parts of a reply are what is sent at once, whether to wait for the gate, and what
    // follows it. Here nothing is sent before the gate opens, which keeps the first check running
    // during the second start.
    server.setReply ({ "", true, okResponse (feedDocument ("1.0.3")) });
    UpdateChecker checker (feedAddress());

    checker.startCheck ("1.0.2");
    ASSERT_TRUE (server.waitForRequests (1, resultDeadline));

    // Were this second start to take effect, 1.0.3 would compare as older than 9.9.9.
    checker.startCheck ("9.9.9");
    EXPECT_EQ (checker.getStatus().status, UpdateChecker::checking);

    server.openGate();
    const auto info = waitForResult (checker);

    EXPECT_EQ (info.status, UpdateChecker::updateAvailable);
    EXPECT_EQ (info.latestVersion, "1.0.3");
    EXPECT_TRUE (checker.waitForThreadToExit (threadExitDeadlineMs));
    // The second start was not queued for later either: the thread has ended and only one request
    // came.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, ExitRequestLeavesTheStatusAsItWas)
{
    // Long enough to be cut after 100 bytes, yet far below the 65536-byte limit, so its size
    // cannot be what decides the outcome.
    const auto body = paddedFeedDocument (20000);
    const auto head = std::string ("HTTP/1.1 200 OK\r\nContent-Length: ") + std::to_string (body.size())
                      + "\r\nConnection: close\r\n\r\n";

    struct Moment
    {
        const char* name;
        LoopbackHttpServer::Reply reply;
    };

    // The first 100 bytes of the body already contain the version, so the second case also shows
    // that no verdict is drawn from a partial body.
    const Moment moments[] = {
        { "before the answer", { "", true, head + body } },
        { "in the middle of the body", { head + body.substr (0, 100), true, body.substr (100) } },
    };

    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.name);
        server.setReply (moment.reply);
        const auto requestsBefore = server.getRequestCount();
        UpdateChecker checker (feedAddress());

        checker.startCheck ("1.0.2");
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, resultDeadline));
        // Must come before the gate opens; otherwise the check could finish with a result before
        // it sees the request to exit.
        checker.signalThreadShouldExit();
        server.openGate();

        // The whole answer arrives, yet the check ends without a verdict.
        ASSERT_TRUE (checker.waitForThreadToExit (threadExitDeadlineMs));
        // The status stays at `checking` for good, which is why this test waits for the thread and
        // not with waitForResult.
        EXPECT_EQ (checker.getStatus().status, UpdateChecker::checking);
        EXPECT_TRUE (checker.getStatus().latestVersion.isEmpty());
    }
}

TEST_F (UpdateCheckerTest, DestructionCancelsAStalledDownloadPromptly)
{
    const auto body = paddedFeedDocument (20000);
    const auto head = std::string ("HTTP/1.1 200 OK\r\nContent-Length: ") + std::to_string (body.size())
                      + "\r\nConnection: close\r\n\r\n";

    struct Stall
    {
        const char* name;
        LoopbackHttpServer::Reply reply;
    };

    // The gate is never opened: the server accepts and then says nothing more.
    const Stall stalls[] = {
        { "server never answers", { "", true, "" } },
        { "body stops halfway", { head + body.substr (0, 100), true, "" } },
    };

    for (const auto& stall : stalls)
    {
        SCOPED_TRACE (stall.name);
        server.setReply (stall.reply);
        const auto requestsBefore = server.getRequestCount();
        // Held by pointer so that the destructor runs at a chosen moment and can be timed by
        // itself.
        auto checker = std::make_unique<UpdateChecker> (feedAddress());

        checker->startCheck ("1.0.2");
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, resultDeadline));
        EXPECT_EQ (checker->getStatus().status, UpdateChecker::checking);

        // Time to get past the first piece of the body into the blocked read. Should the check be slower than
        // this, the case passes anyway: the pause can weaken it but never fail it.
        std::this_thread::sleep_for (settleTime);

        const auto start = std::chrono::steady_clock::now();
        checker.reset();
        const auto elapsed = std::chrono::steady_clock::now() - start;

        EXPECT_LT (elapsed, cancelledDestructionLimit)
            << std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count() << " ms";
    }
}

} // namespace
