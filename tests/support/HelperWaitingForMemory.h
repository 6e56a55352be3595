#pragma once
// A decoder helper that waits instead of working, as one does on a computer
// short of memory, with this process's memory budget short and the memory
// wait one second: a photo loaded through it is refused for its memory
// within seconds. Everything is put back when the object goes.

#include "platform/DecoderProcess.h"
#include "platform/MemoryBudget.h"

#include "support/ImageFixtures.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vx::test {

class HelperWaitingForMemory {
public:
    HelperWaitingForMemory() {
        const std::string helper = folder_ / "decoder";
        // It takes the request's first bytes, then waits.
        fixtures::writeFile(helper, "#!/bin/sh\nhead -c 8 <&3 >/dev/null; exec sleep 120\n");
        ::chmod(helper.c_str(), 0755);
        vx::DecoderProcess::setHelperPath(helper);
        vx::DecoderProcess::Limits quick = saved_;
        quick.memoryWaitSeconds = 1;
        vx::DecoderProcess::setLimits(quick);
        vx::MemoryBudget::setAvailableBytes(std::uint64_t(64) << 20);
    }
    ~HelperWaitingForMemory() {
        vx::MemoryBudget::setAvailableBytes(std::nullopt);
        vx::DecoderProcess::setHelperPath(std::nullopt);
        vx::DecoderProcess::setLimits(saved_);
    }
    HelperWaitingForMemory(const HelperWaitingForMemory&) = delete;
    HelperWaitingForMemory& operator=(const HelperWaitingForMemory&) = delete;

private:
    fixtures::TempFolder folder_;
    const vx::DecoderProcess::Limits saved_ = vx::DecoderProcess::limits();
};

}  // namespace vx::test
