#include "sim/lineserver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "module/lists.h"
#include "sim/simport.h"
#include "sim/tcpport.h"

namespace sim {

namespace {

std::unique_ptr<Connection> ConnectionFor(const ServeOptions& options) {
    if (options.tcp)
        return std::make_unique<TcpPort>(*options.tcp);
    return std::make_unique<SimPort>(options.com);
}

}  // namespace

LineServer::LineServer(std::vector<Module>& modules, const ServeOptions& options)
    : modules_(modules),
      module_(modules.front()),
      asStarted_(modules.front()),
      opt_(options),
      port_(ConnectionFor(options)),
      start_(Clock::now()) {}

int LineServer::Run(const volatile sig_atomic_t& stop) {
    std::string error;
    if (!port_->Plug(error)) {
        std::fprintf(stderr, "trm4820-sim: %s\n", error.c_str());
        return 1;
    }
    PowerUp();
    PrintDevice();
    std::fflush(stdout);
    while (!stop && !quit_)
        Step();
    port_->Unplug();
    return 0;
}

void LineServer::PowerUp() {
    for (auto& m : modules_)
        m.PowerUp(Now());
}

void LineServer::PrintDevice() const { std::printf("%s\n", port_->Where().c_str()); }

uint64_t LineServer::Now() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
}

double LineServer::NowExact() const { return std::chrono::duration<double, std::milli>(Clock::now() - start_).count(); }

// The module's rate; 0 for a row no rate stands in (written by hand).
long LineServer::ModuleBaud() const {
    const int row = module_.Line().baudRow;
    if (row < 0 || row >= static_cast<int>(lists::kBaudRates.size()))
        return 0;
    return std::atol(lists::kBaudRates[static_cast<size_t>(row)].c_str());
}

double LineServer::ByteMs() const {
    const long baud = ModuleBaud();
    const int bits = module_.Line().stopRow == 2 ? 11 : 10;
    return baud > 0 ? 1000.0 * bits / baud : 1;
}

double LineServer::FrameGapMs() const { return std::max(3.5 * ByteMs(), 5.0); }

// A real module hears only noise when the tool's side runs at another
// rate or stop bits; a pseudo-terminal carries the bytes regardless.
bool LineServer::LineMatches() const {
    return ModuleBaud() > 0 && port_->ToolLineMatches(ModuleBaud(), module_.Line().stopRow);
}

void LineServer::Log(const char* dir, const ByteArray& bytes) const {
    if (!opt_.quiet)
        std::fprintf(stderr, "%s %s\n", dir, rtu::GetHEXString(bytes).c_str());
}

void LineServer::Send(const ByteArray& bytes, double startMs, size_t pauseAfter, double pauseMs) {
    double t = std::max(startMs, out_.empty() ? startMs : out_.back().due);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (pauseAfter && i == pauseAfter)
            t += pauseMs;
        out_.push_back({t, bytes[i], i + 1 == bytes.size()});
        t += ByteMs();
    }
}

void LineServer::Answer(const ByteArray& request) {
    if (!attached_) {
        if (!opt_.quiet)
            std::fprintf(stderr, "-- %zu bytes, no module on the line\n", request.size());
        return;
    }
    if (!LineMatches()) {
        if (!opt_.quiet)
            std::fprintf(stderr, "-- %zu bytes at another line setting, not understood\n", request.size());
        return;
    }
    Log("RX", request);
    std::optional<ByteArray> answer;
    for (auto& m : modules_) {
        if (&m != &module_ && !request.empty() && request[0] == 0)
            continue;
        if (silent_.count(&m))  // a dead module neither answers nor acts
            continue;
        if ((answer = m.Handle(request, Now())))
            break;
    }
    if (!answer || opt_.fault == Fault::Silent)
        return;
    const size_t pauseAfter = Spoil(*answer, request);
    Log("TX", *answer);
    // A pseudo-terminal hands over the request at once; on a line its
    // last byte arrives one byte time per byte after its first, and the
    // module answers its turnaround after that.
    const double requestEndMs = rxStartMs_ + static_cast<double>(request.size()) * ByteMs();
    Send(*answer, std::max(NowExact(), requestEndMs + opt_.turnaroundMs), pauseAfter, opt_.splitMs);
}

// Applies the fault switched on to an answer; returns where a split
// answer pauses, 0 for none.
size_t LineServer::Spoil(ByteArray& answer, const ByteArray& request) {
    switch (opt_.fault) {
    case Fault::BadCrc:
        answer.back() ^= 0xFF;
        break;
    case Fault::Split:
        return answer.size() / 2;
    case Fault::Exception:
        answer = {request[0], static_cast<uint8_t>(request[1] | 0x80), 0x04};
        rtu::AppendCrc(answer);
        break;
    case Fault::Garbage:
        for (auto& b : answer)
            b = static_cast<uint8_t>(rng_());
        break;
    default:
        break;
    }
    return 0;
}

// Waits for the port, standard input, the end of a frame or the next
// byte due, then does what is due.
void LineServer::Step() {
    const double now = NowExact();
    double timeout = 200;
    if (!rx_.empty())
        timeout = std::min(timeout, lastRxMs_ + FrameGapMs() - now);
    if (!out_.empty())
        timeout = std::min(timeout, out_.front().due - now);
    struct pollfd fds[2] = {{port_->Fd(), POLLIN, 0}, {stdinOpen_ ? 0 : -1, POLLIN, 0}};
    poll(fds, 2, std::max(0, static_cast<int>(std::ceil(timeout))));

    if (fds[0].fd >= 0 && (fds[0].revents & POLLIN))
        ReadPort();
    if (fds[1].revents & (POLLIN | POLLHUP))
        ReadControl();
    // A frame ends with a silence of three and a half byte times.
    if (!rx_.empty() && NowExact() - lastRxMs_ >= FrameGapMs()) {
        ByteArray frame;
        frame.swap(rx_);
        Answer(frame);
    }
    WriteDue();
}

void LineServer::ReadPort() {
    uint8_t buf[4096];
    const ssize_t n = port_->Read(buf, sizeof buf);
    if (n > 0) {
        if (rx_.empty())
            rxStartMs_ = NowExact();
        rx_.insert(rx_.end(), buf, buf + n);
        lastRxMs_ = NowExact();
    } else if (n < 0) {  // the tool left: its half frame and answers go nowhere
        rx_.clear();
        out_.clear();
    }
}

void LineServer::ReadControl() {
    char buf[1024];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) {
        stdinOpen_ = false;
        return;
    }
    pendingInput_.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pendingInput_.find('\n')) != std::string::npos) {
        const std::string line = pendingInput_.substr(0, nl);
        pendingInput_.erase(0, nl + 1);
        if (!line.empty())
            Command(line);
    }
}

void LineServer::WriteDue() {
    ByteArray due;
    bool answerEnds = false;
    while (!out_.empty() && out_.front().due <= NowExact()) {
        due.push_back(out_.front().byte);
        answerEnds = out_.front().last;
        out_.pop_front();
    }
    if (!due.empty())
        port_->Write(due.data(), due.size());
    if (answerEnds && opt_.stamp) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
        std::printf("sent %lld\n", static_cast<long long>(us.count()));
    }
}

}  // namespace sim
