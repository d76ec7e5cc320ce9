// The simulated module behind a request queue, for the tests of
// commissioning as plain code.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commission/job.h"
#include "commission/settings.h"
#include "engine/request.h"
#include "sim/module.h"

inline int Index(const std::string& key) {
    const int i = commission::IndexOfKey(key);
    EXPECT_GE(i, 0) << key;
    return i;
}

// The simulated module behind a request queue that answers at once; its
// answers can also go missing, or the port go.
struct FakeModule {
    sim::Module module;
    bool silent = false;
    bool lost = false;
    std::vector<engine::Request> requests;
    // Requests the module acts on whose answer goes missing.
    std::function<bool(const engine::Request&)> unanswered;

    FakeModule() {
        module.SetModel('K');
        module.PowerUp(0);
    }
    uint16_t Reg(uint16_t address) const { return module.Register(address, 0); }

    commission::Submit Queue() {
        return [this](const engine::Request& r, engine::RequestEngine::Done done) {
            requests.push_back(r);
            engine::Reply reply;  // no answer
            if (lost) {
                reply.failure = engine::Failure::PortLost;
            } else {
                // A silent line still carries the request: the module acts on
                // it, and its answer is what goes missing.
                const auto answer = module.Handle(engine::Encode(r), 0);
                if (answer && !silent && !(unanswered && unanswered(r)))
                    reply = engine::CheckAnswer(r, *answer);
            }
            done(reply);
        };
    }

    std::vector<uint16_t> WrittenAddresses() const {
        std::vector<uint16_t> out;
        for (const auto& r : requests) {
            if (r.function != engine::kReadHolding)
                out.push_back(r.address);
        }
        return out;
    }
};
