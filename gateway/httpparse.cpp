/*
 * Turns the bytes of a connection into requests, and answers into bytes. Feed drives a state
 * machine that keeps its phase and partial text between calls, so a request may arrive cut
 * anywhere. TakeHead checks the whole head and picks the way the body is framed; the body's bytes
 * are then counted off and dropped, by length or chunk by chunk. Finished makes the reader ready
 * for the next request on the same stream, while Fail ends it for good. Write and PersistOf serve
 * the answer side and share nothing with the reader's state.
 */
#include "gateway/httpparse.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace gateway::http {

namespace {

// Guards method and header names. As a space is refused too, "Host : a" fails instead of passing
// as a name.
bool Token(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || std::string("\"(),/:;<=>?@[\\]{}").find(c) != std::string::npos)
            return false;
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

// The comma-separated elements of a header's value, lower case.
std::vector<std::string> Elements(const std::string& value) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = value.find(',', from);
        // With no comma left, comma - from is still a huge count, which substr cuts to the rest of
        // the value. Empty elements vanish: "a,,b" gives a and b.
        const std::string item = Lower(Trim(value.substr(from, comma - from)));
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            return out;
        from = comma + 1;
    }
}

// The lines of the head, each without its CR LF (or bare LF).
std::vector<std::string> Lines(const std::string& head) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = head.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string line = head.substr(from, nl - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Digits only, as a length; past limit (or past what fits) reads as limit + 1.
std::optional<uint64_t> Length(const std::string& text, uint64_t limit, int base) {
    if (text.empty())
        return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        int digit = 0;
        if (std::isdigit(u))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(u))
            digit = std::tolower(u) - 'a' + 10;
        else
            return std::nullopt;
        // Once n is past limit it stops growing, so no number of digits can overflow it, yet later
        // characters are still checked. With limit 4096 and base 10, "99999" stops at 9999 and
        // returns 4097, while "9999x" is no length at all.
        n = n > limit ? n : n * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return n > limit ? limit + 1 : n;
}

}  // namespace

std::string Request::Path() const {
    std::string path = target;
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s = scheme;
        if (Lower(path.substr(0, s.size())) == s) {
            const size_t slash = path.find('/', s.size());
            // An absolute target that stops after its host means the root page. The path now
            // starts with a slash, so the loop's second scheme cannot match.
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
    }
    const size_t query = path.find_first_of("?#");
    return query == std::string::npos ? path : path.substr(0, query);
}

// Nothing leaves Phase::Failed, so later Feed calls return Error without taking a byte.
Step RequestReader::Fail(int status) {
    status_ = status;
    phase_ = Phase::Failed;
    head_.clear();
    line_.clear();
    return Step::Error;
}

// request_ stays as it is, so Last() holds until TakeHead starts on the next head. chunkedBytes_
// must go back to zero, or one chunked body would count against the next on the same connection.
Step RequestReader::Finished() {
    phase_ = Phase::Head;
    head_.clear();
    line_.clear();
    chunkedBytes_ = 0;
    left_ = 0;
    return Step::Request;
}

// Runs once the blank line has come, so there is at least one line to read. Its NeedMore tells
// Feed to go on with the body; only an Error is passed on to the caller.
Step RequestReader::TakeHead() {
    const std::vector<std::string> lines = Lines(head_);
    head_.clear();
    // METHOD SP TARGET SP HTTP/1.x
    const std::string& first = lines.front();
    const size_t sp1 = first.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : first.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || first.find(' ', sp2 + 1) != std::string::npos)
        return Fail(400);
    request_ = Request{};
    request_.method = first.substr(0, sp1);
    request_.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = first.substr(sp2 + 1);
    // A path, an absolute URL or "*": nothing else names a page.
    const std::string scheme = Lower(request_.target.substr(0, 8));
    const bool absolute = scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0;
    if (!Token(request_.method) || request_.target.empty() ||
        (request_.target[0] != '/' && request_.target != "*" && !absolute))
        return Fail(400);
    for (const char c : request_.target) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return Fail(400);
    }
    // The length is settled first, so the indexes below stay inside the text. "HTTP/2.0" has the
    // right form and gets 505; "HTTP/11" gets 400.
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 ||
        !std::isdigit(static_cast<unsigned char>(version[5])) || version[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(version[7])))
        return Fail(400);
    if (version[5] != '1')
        return Fail(505);
    request_.minor = version[7] - '0';

    std::optional<uint64_t> contentLength;
    std::vector<std::string> codings;
    bool chunked = false;
    int hosts = 0;
    bool close = false;
    bool keepAlive = false;
    // The last line is the empty one that ends the head.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A line folded onto the one before is obsolete, and a way to make
        // two readers see two different headers.
        if (line.empty() || line[0] == ' ' || line[0] == '\t')
            return Fail(400);
        const size_t colon = line.find(':');
        if (colon == std::string::npos || !Token(line.substr(0, colon)))
            return Fail(400);
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // Lines strips only the CR before the LF, so one left inside a value is caught here.
        for (const char c : value) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F)
                return Fail(400);
        }
        if (name == "content-length") {
            // Repeated lengths are accepted if they agree. Two past the limit both read as 4097,
            // so they agree as well and are left to the 413 check below.
            const auto n = Length(value, kMaxBodyBytes, 10);
            if (!n || (contentLength && *contentLength != *n))
                return Fail(400);
            contentLength = n;
        } else if (name == "transfer-encoding") {
            // Codings from several header lines add up in order, so the check for the last one
            // sees them as a single list.
            for (const std::string& coding : Elements(value))
                codings.push_back(coding);
        } else if (name == "connection") {
            for (const std::string& option : Elements(value)) {
                close = close || option == "close";
                keepAlive = keepAlive || option == "keep-alive";
            }
        } else if (name == "host") {
            ++hosts;
        }
    }
    if (!codings.empty()) {
        // Chunked must be the last coding, or the body's end is unknown;
        // a length beside it is the classic way to smuggle a request.
        if (codings.back() != "chunked" || contentLength)
            return Fail(400);
        for (size_t i = 0; i + 1 < codings.size(); ++i) {
            if (codings[i] == "chunked")
                return Fail(400);
        }
        chunked = true;
    }
    if (request_.minor >= 1 && hosts != 1)
        return Fail(400);
    request_.keepAlive = !close && (request_.minor >= 1 || keepAlive);
    // Checked last, so a head that is also malformed gets 400, and before any body byte is read.
    if (contentLength && *contentLength > kMaxBodyBytes)
        return Fail(413);
    if (chunked) {
        phase_ = Phase::ChunkLine;
        return Step::NeedMore;
    }
    // Without a length the body is empty: left_ is 0 and Feed finishes the request in its next
    // turn without needing another byte.
    left_ = contentLength.value_or(0);
    phase_ = Phase::Body;
    return Step::NeedMore;
}

// Also returns true, without an LF, once the line is longer than kMaxChunkLineBytes; Feed tells
// the two apart by the line's size. A partial line stays in line_ between calls. The CR counts
// until the LF comes, so 256 characters and CR LF are refused.
bool RequestReader::TakeLine(const char* data, size_t size, size_t& at) {
    while (at < size) {
        const char c = data[at++];
        ++chunkedBytes_;
        if (c == '\n') {
            if (!line_.empty() && line_.back() == '\r')
                line_.pop_back();
            return true;
        }
        line_ += c;
        if (line_.size() > kMaxChunkLineBytes)
            return true;
    }
    return false;
}

Step RequestReader::Feed(const char* data, size_t size, size_t& used) {
    size_t at = 0;
    const auto done = [&](Step step) {
        used = at;
        return step;
    };
    while (phase_ != Phase::Failed) {
        // Has to come before the test for used-up input: with left_ at 0 a body must end now, not
        // wait for bytes the client may never send.
        if (phase_ == Phase::Body || phase_ == Phase::ChunkData) {
            const uint64_t n = std::min<uint64_t>(left_, size - at);
            at += static_cast<size_t>(n);
            left_ -= n;
            if (phase_ == Phase::ChunkData)
                chunkedBytes_ += static_cast<size_t>(n);
            if (chunkedBytes_ > kMaxBodyBytes)
                return done(Fail(413));
            if (left_ > 0)
                return done(Step::NeedMore);
            if (phase_ == Phase::Body)
                return done(Finished());
            phase_ = Phase::ChunkEnd;
            continue;
        }
        if (at == size)
            return done(Step::NeedMore);
        if (phase_ == Phase::Head) {
            const char c = data[at++];
            // Empty lines before a request are to be ignored, and clients
            // that send one after a body's end still mean the next request.
            if (head_.empty() && (c == '\r' || c == '\n'))
                continue;
            head_ += c;
            if (c == '\n' &&
                (head_.size() >= 2 && (head_.compare(head_.size() - 2, 2, "\n\n") == 0 ||
                                       (head_.size() >= 3 && head_.compare(head_.size() - 3, 3, "\n\r\n") == 0)))) {
                const Step step = TakeHead();
                if (step == Step::Error)
                    return done(step);
                continue;
            }
            // Tested after the end of the head, so a head complete at exactly 8192 bytes passes,
            // and one that reaches 8192 unfinished is refused.
            if (head_.size() >= kMaxHeadBytes)
                return done(Fail(431));
            continue;
        }
        // The chunked framing: a size line, its data, CR LF; at size 0 the
        // trailer lines, up to an empty one.
        if (!TakeLine(data, size, at)) {
            if (chunkedBytes_ > kMaxBodyBytes)
                return done(Fail(413));
            continue;
        }
        std::string line;
        line.swap(line_);
        if (chunkedBytes_ > kMaxBodyBytes)
            return done(Fail(413));
        if (line.size() > kMaxChunkLineBytes)
            return done(Fail(400));
        if (phase_ == Phase::ChunkEnd) {
            // Data longer than its size line said shows up here, as text before the line's end.
            if (!line.empty())
                return done(Fail(400));
            phase_ = Phase::ChunkLine;
        } else if (phase_ == Phase::Trailers) {
            // Trailer lines are dropped unread; chunkedBytes_ bounds how much of them can come.
            if (line.empty())
                return done(Finished());
        } else {
            // What follows a semicolon is an extension and is ignored: "1a;x=y" announces 26 bytes
            // of data.
            const auto n = Length(Trim(line.substr(0, line.find(';'))), kMaxBodyBytes, 16);
            if (!n)
                return done(Fail(400));
            if (*n > kMaxBodyBytes)
                return done(Fail(413));
            left_ = *n;
            phase_ = *n == 0 ? Phase::Trailers : Phase::ChunkData;
        }
    }
    return done(Step::Error);
}

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    return "Error";
}

Persist PersistOf(const Request& request) {
    if (!request.keepAlive)
        return Persist::Close;
    return request.minor == 0 ? Persist::KeepAlive : Persist::Implied;
}

std::string Write(const Answer& answer, bool head, Persist persist) {
    // The version is HTTP/1.1 whatever the client sent, so persist has to come from the request's
    // own version, as PersistOf derives it.
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                      "\r\nContent-Type: " + answer.type + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                      "\r\nCache-Control: no-store\r\n";
    if (!answer.allow.empty())
        out += "Allow: " + answer.allow + "\r\n";
    if (persist == Persist::Close)
        out += "Connection: close\r\n";
    else if (persist == Persist::KeepAlive)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!head)
        out += answer.body;
    return out;
}

}  // namespace gateway::http
