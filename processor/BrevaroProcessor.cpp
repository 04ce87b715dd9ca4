#include "processor/BrevaroProcessor.h"

#include "engine/PlateMaterial.h"
#include "processor/ParameterLayout.h"
#include "processor/ReadParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevaro
{

BrevaroProcessor::BrevaroProcessor (EditorFactory factory)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
    , apvts (*this, nullptr, "Brevaro", createParameterLayout())
    , parameterValues (apvts)
    , editorFactory (factory)
{
}

BrevaroProcessor::~BrevaroProcessor() = default;

const juce::String BrevaroProcessor::getName() const
{
    return "Brevaro";
}

void BrevaroProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate, readParameters (parameterValues));
    pitchBend = 0.0f;
    modWheel = 0.0f;
    // The rate the engine settled on: a host may ask for one that is no rate at all (see PlateEngine::prepare).
    spectrumSampleRate.store (engine.sampleRate, std::memory_order_relaxed);
    spectrumFifoIndex = 0;
}

void BrevaroProcessor::releaseResources() { }

void BrevaroProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    // Before the snapshot, so that a restore that followed a program change is what this block plays.
    settleRestoreAfterProgram();

    // A local snapshot read through pointers resolved at construction: no lookup, lock or heap memory.
    const EngineSettings settings = readParameters (parameterValues);
    engine.setParameters (settings);

    scanMidi (midi);
    engine.setMidi (pitchBend, modWheel);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numChannels == 0)
    {
        // No audio to touch; the meters read silence.
        inputRms.store (0.0f, std::memory_order_relaxed);
        inputPeak.store (0.0f, std::memory_order_relaxed);
        outputRms.store (0.0f, std::memory_order_relaxed);
        outputPeak.store (0.0f, std::memory_order_relaxed);
        publishTelemetry();
        return;
    }

    // The main buses share channels 0 and 1, so the engine works in place. With a mono input, a stereo output
    // and a sidechain, channel 1 is both the right output and the sidechain's first channel: the engine reads
    // every input of a position before it writes that position's output.
    const bool stereoIn = getMainBusNumInputChannels() == 2 && numChannels > 1;
    const bool stereoOut = getMainBusNumOutputChannels() == 2 && numChannels > 1;

    float* const outL = buffer.getWritePointer (0);
    float* const outR = stereoOut ? buffer.getWritePointer (1) : outL;
    const float* const inL = outL;
    const float* const inR = stereoIn ? buffer.getWritePointer (1) : inL;

    // The sidechain's channels follow the main input's (the framework's bus buffer of input bus 1); a buffer
    // shorter than the layout promises gets no sidechain rather than a read past its channel list.
    const float* scL = nullptr;
    const float* scR = nullptr;
    if (const auto* sidechain = getBus (true, 1); sidechain != nullptr && sidechain->isEnabled())
    {
        const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        const int count = sidechain->getNumberOfChannels();
        if (count > 0 && first < numChannels)
            scL = buffer.getReadPointer (first);
        if (count > 1 && first + 1 < numChannels)
            scR = buffer.getReadPointer (first + 1);
    }

    float rms = 0.0f, peak = 0.0f;
    measurePeakAndRms (numSamples, inL, inR, rms, peak);
    inputRms.store (rms, std::memory_order_relaxed);
    inputPeak.store (peak, std::memory_order_relaxed);

    engine.process (inL, inR, outL, outR, numSamples, scL, scR);

    measurePeakAndRms (numSamples, outL, outR, rms, peak);
    outputRms.store (rms, std::memory_order_relaxed);
    outputPeak.store (peak, std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
        pushSpectrumSample (outL[i], outR[i]);

    publishTelemetry();
}

void BrevaroProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host may restore a project with the plug-in bypassed: it must still end up holding the restored
    // values.
    settleRestoreAfterProgram();
    AudioProcessor::processBlockBypassed (buffer, midi);
}

void BrevaroProcessor::scanMidi (const juce::MidiBuffer& midi) noexcept
{
    // The raw bytes are read in place: turning an event into a juce::MidiMessage would copy a long one (such
    // as a system-exclusive message) to the heap.
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* bytes = metadata.data;
        const int kind = bytes[0] & 0xf0;

        if (kind == 0xe0)
        {
            const auto value = static_cast<float> (bytes[2] * 128 + bytes[1] - 8192) / 8192.0f;
            pitchBend = std::clamp (value, -1.0f, 1.0f);
        }
        else if (kind == 0xb0 && bytes[1] == 1)
        {
            modWheel = static_cast<float> (bytes[2]) / 127.0f;
        }
    }
}

void BrevaroProcessor::publishTelemetry() noexcept
{
    const auto& voice = engine.voices[static_cast<std::size_t> (engine.activeVoice)];
    limiterGain.store (engine.limiterGain, std::memory_order_relaxed);
    waterSloshX.store (voice.waterSloshX, std::memory_order_relaxed);
    waterSloshY.store (voice.waterSloshY, std::memory_order_relaxed);
    orbitPhase.store (voice.orbitPhase, std::memory_order_relaxed);
    sidechainWhoop.store (engine.sidechainWhoopDepth * engine.sidechainEnvelope * engine.bloomFactor,
                          std::memory_order_relaxed);
    sidechainSlosh.store (engine.sidechainEnvelope * engine.sidechainSloshDepth, std::memory_order_relaxed);
}

double BrevaroProcessor::getTailLengthSeconds() const
{
    double longestDecayScale = 0.0;
    for (const auto& material : plateMaterials)
        longestDecayScale = std::max (longestDecayScale, static_cast<double> (material.decayScale));

    // A constant, so hosts can rely on it: the longest ring of the slowest metal at the longest decay and
    // band decay settings, plus a quarter second for the pre-delay.
    return 48.0 * std::pow (10.0, 0.1) * longestDecayScale + 0.25;
}

bool BrevaroProcessor::acceptsMidi() const
{
    return true;
}

bool BrevaroProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* BrevaroProcessor::createEditor()
{
    if (editorFactory != nullptr)
        return editorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

bool BrevaroProcessor::hasEditor() const
{
    return true;
}

bool BrevaroProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    const bool mainSupported = (input == mono && output == mono) || (input == stereo && output == stereo)
        || (input == mono && output == stereo);
    if (!mainSupported)
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    const auto sidechain = layouts.getChannelSet (true, 1);
    return sidechain.isDisabled() || sidechain == mono || sidechain == stereo;
}

void BrevaroProcessor::measurePeakAndRms (int numSamples, const float* left, const float* right, float& rms,
                                          float& peak) noexcept
{
    rms = 0.0f;
    peak = 0.0f;
    if (numSamples <= 0)
        return;

    // A non-finite sample would poison the meter for good; it counts as the silence the engine makes of it.
    const auto finiteOrZero = [] (float x) { return std::isfinite (x) ? x : 0.0f; };

    float largest = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = finiteOrZero (left[i]);
        const float r = finiteOrZero (right[i]);
        largest = std::max (largest, std::max (std::abs (l), std::abs (r)));
        sum += static_cast<double> (l) * static_cast<double> (l)
            + static_cast<double> (r) * static_cast<double> (r);
    }

    peak = largest;
    rms = static_cast<float> (std::sqrt (sum / (2.0 * numSamples)));
}

void BrevaroProcessor::pushSpectrumSample (float left, float right) noexcept
{
    if (spectrumFifoIndex == spectrumBlockSize)
    {
        // The editor has not taken the previous block yet: this one is dropped rather than waited for.
        if (!spectrumBlockReady.load (std::memory_order_acquire))
        {
            std::memcpy (spectrumBlockLeft, spectrumFifoLeft, sizeof (spectrumBlockLeft));
            std::memcpy (spectrumBlockRight, spectrumFifoRight, sizeof (spectrumBlockRight));
            spectrumBlockReady.store (true, std::memory_order_release);
        }
        spectrumFifoIndex = 0;
    }

    spectrumFifoLeft[spectrumFifoIndex] = left;
    spectrumFifoRight[spectrumFifoIndex] = right;
    ++spectrumFifoIndex;
}

bool BrevaroProcessor::pullSpectrumBlock (float* left, float* right) noexcept
{
    if (!spectrumBlockReady.load (std::memory_order_acquire))
        return false;

    std::memcpy (left, spectrumBlockLeft, sizeof (spectrumBlockLeft));
    std::memcpy (right, spectrumBlockRight, sizeof (spectrumBlockRight));
    spectrumBlockReady.store (false, std::memory_order_release);
    return true;
}

} // namespace brevaro
