#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace brevaro::test
{

/** Plays blocks through a processor from a thread of its own, paced to real time, as a host's audio thread
    would while a window is open: prepares the processor, then fills each block (numbered from 0) with `fill`
    and processes it, one block's duration after the one before; stops and releases the processor when
    destroyed. The buffer has as many channels as the processor's enabled inputs. */
class RealTimePlayer
{
public:
    using Fill = std::function<void (juce::AudioBuffer<float>& buffer, int block)>;

    RealTimePlayer (juce::AudioProcessor& p, double sampleRate, int blockSize, Fill fillBlock)
        : processor (p)
        , fill (std::move (fillBlock))
        , size (blockSize)
        , period (std::chrono::microseconds (static_cast<long long> (1.0e6 * blockSize / sampleRate)))
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~RealTimePlayer()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    RealTimePlayer (const RealTimePlayer&) = delete;
    RealTimePlayer& operator= (const RealTimePlayer&) = delete;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), size);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        for (int block = 0; running; ++block)
        {
            fill (buffer, block);
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    Fill fill;
    const int size;
    const std::chrono::microseconds period;
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace brevaro::test
