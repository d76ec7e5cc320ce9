// The gateway's HTTP request reader over bytes alone: whole requests, the
// same bytes cut anywhere, the limits on head and body, and what closes
// the connection after the answer.
#include <gtest/gtest.h>

#include <string>

#include "gateway/httpparse.h"

namespace {

using namespace gateway::http;

// What the reader made of text fed in pieces of pieceSize bytes: each
// request as "METHOD PATH keep|keep-alive|close" (what its answer says of
// the connection: nothing, that it stays, that it closes), an error as
// "error STATUS", and "more" when the bytes end inside a request.
std::string Read(const std::string& text, size_t pieceSize) {
    // One reader serves the whole text, so whatever a request leaves behind in it, such as a body
    // not fully dropped, would spoil the next one read.
    RequestReader reader;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // The last piece may be shorter than the rest. pieceSize must not be 0, since an empty
        // piece would move nothing forward.
        const size_t piece = std::min(pieceSize, text.size() - at);
        size_t used = 0;
        const Step step = reader.Feed(text.data() + at, piece, used);
        EXPECT_LE(used, piece);
        // Moves on by what was taken, not by what was offered: a piece can hold the end of one
        // request and the start of the next, and Feed stops after the first. The remainder is
        // offered again on the next turn, which is how pipelined requests come out one by one.
        at += used;
        // An error ends the reading at once; requests already read stay in front of it in the
        // result.
        if (step == Step::Error)
            return out + "error " + std::to_string(reader.Status());
        if (step == Step::Request) {
            const Persist persist = PersistOf(reader.Last());
            // Both ways of staying open, implied and spelled out, must agree with the request's
            // own keepAlive flag.
            EXPECT_EQ(persist != Persist::Close, reader.Last().keepAlive);
            out += reader.Last().method + " " + reader.Last().Path() +
                   (persist == Persist::Close       ? " close; "
                    : persist == Persist::KeepAlive ? " keep-alive; "
                                                    : " keep; ");
        } else {
            // Asking for more is only right once the whole piece is taken; a reader that holds out
            // for a longer piece would fail when fed single bytes.
            EXPECT_EQ(used, piece) << "bytes left untaken while more is needed";
        }
    }
    // Begun() must be false again after a finished request, or the rows that end on a whole one
    // would gain a "more".
    return out + (reader.Begun() ? "more" : "");
}

// Stops short of the blank line that ends a head, so a row can add headers of its own and then
// "\r\n". Alone it serves as the request cut short, and a row adding another Host gets two.
const std::string kGet = "GET /metrics HTTP/1.1\r\nHost: gw\r\n";

TEST(HttpRequestReader, ReadsRequestsAndTheirLimitsHoweverTheBytesAreCut) {
    // The value alone is as long as the whole head may be, so this single line passes the limit.
    const std::string wideHeader = "X-Pad: " + std::string(kMaxHeadBytes, 'a') + "\r\n";
    std::string manyHeaders;
    // Here no line is long, about fifty bytes each; only their sum reaches the limit, and kGet in
    // front takes it past.
    for (int i = 0; manyHeaders.size() < kMaxHeadBytes; ++i)
        manyHeaders += "X-" + std::to_string(i) + ": " + std::string(40, 'b') + "\r\n";
    // 7d0 is hexadecimal for 2000. Each chunk is below the 4097 bytes that are refused as a
    // Content-Length, and two make 4000; the third brings 6000, so the 413 depends on the sizes
    // being added up.
    const std::string chunk2000 = "7d0\r\n" + std::string(2000, 'c') + "\r\n";
    const struct {
        const char* name;
        // A std::string because the TLS row holds zero bytes: its length, 15, is given outright,
        // as a plain literal would end at the first zero.
        std::string text;
        std::string read;
    } cases[] = {
        {"HTTP/1.1 keeps the connection", kGet + "\r\n", "GET /metrics keep; "},
        {"HTTP/1.0 closes it", "GET / HTTP/1.0\r\n\r\n", "GET / close; "},
        {"HTTP/1.0 keeps it when asked", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "GET / keep-alive; "},
        {"HTTP/1.0 asking keep-alive and close", "GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n",
         "GET / close; "},
        {"HTTP/1.1 asking keep-alive needs no answer of it", kGet + "Connection: keep-alive\r\n\r\n",
         "GET /metrics keep; "},
        {"Connection: close", kGet + "Connection: close\r\n\r\n", "GET /metrics close; "},
        {"close among other options", kGet + "Connection: keep-alive, CLOSE\r\n\r\n", "GET /metrics close; "},
        {"pipelined", kGet + "\r\nHEAD /healthz HTTP/1.1\r\nHost: gw\r\n\r\n",
         "GET /metrics keep; HEAD /healthz keep; "},
        {"bare line feeds", "GET /healthz HTTP/1.1\nHost: gw\n\n", "GET /healthz keep; "},
        {"empty lines before a request", "\r\n\r\n" + kGet + "\r\n", "GET /metrics keep; "},
        {"a query", "GET /metrics?x=1 HTTP/1.1\r\nHost: gw\r\n\r\n", "GET /metrics keep; "},
        {"a body dropped, the next request read", kGet + "Content-Length: 5\r\n\r\nhello" + kGet + "\r\n",
         "GET /metrics keep; GET /metrics keep; "},
        {"a chunked body dropped",
         kGet + "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\nX-T: 1\r\n\r\n" + kGet + "\r\n",
         "GET /metrics keep; GET /metrics keep; "},
        {"a request cut short", kGet, "more"},
        {"a body cut short", kGet + "Content-Length: 5\r\n\r\nhel", "more"},
        {"a head past the limit in one header", kGet + wideHeader + "\r\n", "error 431"},
        {"a head past the limit in many", kGet + manyHeaders + "\r\n", "error 431"},
        {"a head past the limit without an end", std::string(kMaxHeadBytes + 10, 'G'), "error 431"},
        {"a length past the limit", kGet + "Content-Length: 4097\r\n\r\n", "error 413"},
        {"a length past any number", kGet + "Content-Length: 99999999999999999999999999\r\n\r\n", "error 413"},
        {"chunks past the limit together",
         kGet + "Transfer-Encoding: chunked\r\n\r\n" + chunk2000 + chunk2000 + chunk2000 + "0\r\n\r\n", "error 413"},
        {"a chunk past any number", kGet + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffffff\r\n",
         "error 413"},
        {"a chunk's line without end",
         kGet + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(kMaxChunkLineBytes, 'x'), "error 400"},
        {"a chunk's data not ended by CR LF", kGet + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", "error 400"},
        {"a length not a number", kGet + "Content-Length: 5x\r\n\r\n", "error 400"},
        {"two lengths", kGet + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", "error 400"},
        {"a length beside chunked", kGet + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", "error 400"},
        {"a coding that is not chunked last", kGet + "Transfer-Encoding: chunked, gzip\r\n\r\n", "error 400"},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", "error 400"},
        {"HTTP/1.1 with two Hosts", kGet + "Host: other\r\n\r\n", "error 400"},
        {"a folded header", kGet + "X-A: 1\r\n 2\r\n\r\n", "error 400"},
        {"a header without a colon", kGet + "X-A 1\r\n\r\n", "error 400"},
        {"a space before the colon", kGet + "X-A : 1\r\n\r\n", "error 400"},
        {"a control byte in a value", kGet + "X-A: 1\x01\r\n\r\n", "error 400"},
        {"two spaces in the request line", "GET  / HTTP/1.1\r\nHost: gw\r\n\r\n", "error 400"},
        {"no version", "GET /\r\n\r\n", "error 400"},
        {"a target that is no path", "GET metrics HTTP/1.1\r\nHost: gw\r\n\r\n", "error 400"},
        {"an absolute target", "GET http://gw:9480/healthz HTTP/1.1\r\nHost: gw\r\n\r\n", "GET /healthz keep; "},
        {"TLS on the HTTP port", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), "error 400"},
        {"HTTP/2", "GET / HTTP/2.0\r\nHost: gw\r\n\r\n", "error 505"},
    };
    for (const auto& c : cases) {
        // Whole, the reader sees everything at once and must stop between requests by itself; in
        // single bytes, every CR LF, number and name is split; sevens cut at places unrelated to
        // the lines. The expected text is the same for all three. The braces make each element a
        // size_t, as the list needs one type.
        for (const size_t piece : {c.text.size(), size_t{1}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
            EXPECT_EQ(Read(c.text, piece), c.read);
        }
    }
}

TEST(HttpRequestReader, AFailedReaderTakesNothingMore) {
    RequestReader reader;
    // A good request follows the bad one, in the same bytes, so a reader that skipped ahead to it
    // would be noticed.
    const std::string bad = "GET / HTTP/2.0\r\nHost: gw\r\n\r\n" + kGet + "\r\n";
    size_t used = 0;
    // An ASSERT, because what follows means nothing unless the reader has failed.
    ASSERT_EQ(reader.Feed(bad.data(), bad.size(), used), Step::Error);
    EXPECT_EQ(reader.Status(), 505);
    // Fresh bytes starting exactly at a request: the failure lasts even when the input is good
    // again, so a new connection needs a new reader.
    const std::string more = kGet + "\r\n";
    EXPECT_EQ(reader.Feed(more.data(), more.size(), used), Step::Error);
}

// A fragment is cut like a query, the scheme is matched in either case, an absolute target with no
// path gives "/", and "*" is left as it is.
TEST(HttpRequest, PathLeavesOutQueryAndAbsoluteForm) {
    const struct {
        const char* target;
        const char* path;
    } cases[] = {
        {"/metrics", "/metrics"}, {"/metrics?name[]=x", "/metrics"},
        {"/#top", "/"},           {"http://gw:9480/healthz", "/healthz"},
        {"HTTP://gw:9480", "/"},  {"*", "*"},
    };
    for (const auto& c : cases) {
        Request r;
        // Only the target is filled in; Path() works from it without a reader having run.
        r.target = c.target;
        EXPECT_EQ(r.Path(), c.path) << c.target;
    }
}

TEST(HttpAnswer, HeadHasTheLengthOfTheBodyItLeavesOut) {
    // The body is 18 bytes with its line feed, which is the Content-Length below; the last field
    // becomes the Allow header.
    const Answer answer{405, "text/plain; charset=utf-8", "only GET and HEAD\n", "GET, HEAD"};
    // Ends before the Connection header and the blank line, so each expectation adds its own
    // ending.
    const std::string head =
        "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 18\r\n"
        "Cache-Control: no-store\r\nAllow: GET, HEAD\r\n";
    // Implied writes no Connection header: the HTTP version already says what happens to the
    // connection.
    EXPECT_EQ(Write(answer, false, Persist::Implied), head + "\r\nonly GET and HEAD\n");
    // With the body left out the length still reads 18, as the answer to HEAD must describe what
    // GET would bring.
    EXPECT_EQ(Write(answer, true, Persist::Implied), head + "\r\n");
    EXPECT_EQ(Write(answer, true, Persist::Close), head + "Connection: close\r\n\r\n");
    EXPECT_EQ(Write(answer, false, Persist::KeepAlive), head + "Connection: keep-alive\r\n\r\nonly GET and HEAD\n");
}

}  // namespace
