#pragma once

#include "platform/midi/alsa/alsa_chunk_writer.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What a scripted writer does with each chunk, and what it saw.
struct Script {
    std::mutex mutex;
    std::vector<midi::Result> results;  // per chunk; past the end: success
    long alsaError = 0;                 // what alsa-lib said of a failed chunk
    bool stuck = false;                 // waits for the cancel descriptor instead
    std::vector<std::vector<std::uint8_t>> chunks;
    std::thread::id thread;
};

// Stands in for a device behind an ALSA port: no kernel needed.
class ScriptedWriter final : public midi::ChunkWriter {
public:
    explicit ScriptedWriter(std::shared_ptr<Script> s) : script(std::move(s)) {}

    midi::Result write(const std::uint8_t* bytes, std::uint32_t length, int cancelFd) override
    {
        bool stuck = false;
        midi::Result result = midi::success;
        long alsaError = 0;
        {
            std::lock_guard lock(script->mutex);
            script->thread = std::this_thread::get_id();
            const std::size_t index = script->chunks.size();
            script->chunks.emplace_back(bytes, bytes + length);
            if (index < script->results.size())
                result = script->results[index];
            stuck = script->stuck;
            alsaError = script->alsaError;
        }
        if (stuck) {
            std::vector<pollfd> none;
            static_cast<void>(midi::waitOrCancel(none, cancelFd, nullptr));
        }
        return result == midi::success ? result : fail(result, alsaError);
    }

private:
    std::shared_ptr<Script> script;
};
