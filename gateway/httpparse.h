// HTTP/1.1 on the wire, without sockets: a request read incrementally from
// whatever bytes have come, within limits on its head and its body, and an
// answer written out. The gateway's pages are small and read-only, so
// every bound can be tight: a head past kMaxHeadBytes is 431, a body past
// kMaxBodyBytes 413, both before more than the limit is held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gateway::http {

// The request line and the header lines together; browsers send under 2 KiB.
constexpr size_t kMaxHeadBytes = 8 * 1024;
// A body is read and dropped (GET and HEAD need none); chunked, its framing
// counts too.
constexpr size_t kMaxBodyBytes = 4 * 1024;
// One chunk-size line, extensions included.
constexpr size_t kMaxChunkLineBytes = 256;

struct Request {
    std::string method;
    std::string target;  // as sent
    int minor = 1;       // HTTP/1.minor
    // Whether the connection stays open after the answer: HTTP/1.1 unless
    // "Connection: close", HTTP/1.0 only with "Connection: keep-alive".
    bool keepAlive = true;

    // The target's path: without the query, and without the scheme and
    // host of an absolute form.
    std::string Path() const;
};

enum class Step {
    NeedMore,  // every byte taken; the request is not complete yet
    Request,   // a whole request read, its body dropped: Last()
    Error,     // not to be read further: answer Status() and close
};

class RequestReader {
public:
    // Takes bytes of the stream; used says how many. After Request the rest
    // is the next request's (a client may send them one after the other).
    Step Feed(const char* data, size_t size, size_t& used);
    const Request& Last() const { return request_; }
    // At Error: 400 (not HTTP, or a body whose end is not clear), 413, 431,
    // 505 (not HTTP/1.x).
    int Status() const { return status_; }
    // Whether bytes of a request have come and the request has not ended.
    bool Begun() const { return phase_ != Phase::Head || !head_.empty(); }

private:
    enum class Phase { Head, Body, ChunkLine, ChunkData, ChunkEnd, Trailers, Failed };

    Step Fail(int status);
    // The head is whole: the request's fields, and what its body is.
    Step TakeHead();
    // Bytes of a line of the chunked framing up to its LF; true when it ended.
    bool TakeLine(const char* data, size_t size, size_t& at);
    Step Finished();

    Phase phase_ = Phase::Head;
    std::string head_;
    std::string line_;
    uint64_t left_ = 0;        // body or chunk bytes still to drop
    size_t chunkedBytes_ = 0;  // the chunked body so far, framing included
    Request request_;
    int status_ = 0;
};

// Reason phrases of the answers the gateway gives.
const char* Reason(int status);

struct Answer {
    int status = 200;
    std::string type;
    std::string body;
    std::string allow;  // the Allow header, for 405
};

// What the answer's Connection header says. HTTP/1.1 stays open without
// one; an HTTP/1.0 client closes unless told "keep-alive", and waits for
// the server's close when it is kept open without being told.
enum class Persist { Implied, KeepAlive, Close };

// How the answer to request says whether the connection stays open.
Persist PersistOf(const Request& request);

// The status line and headers, then the body unless head: a HEAD answer has
// the length a GET would have.
std::string Write(const Answer& answer, bool head, Persist persist);

}  // namespace gateway::http
