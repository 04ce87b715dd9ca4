#pragma once

#include "engine/PlateEngine.h"
#include "processor/ParameterPointers.h"
#include "processor/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace brevaro
{

/** The audio processor the host drives: buses, the 99 parameters, the plate engine, and the values the editor
    shows (meters, engine telemetry and the spectrum hand-off).

    The audio thread runs processBlock without locks or waiting. The telemetry members are written once per
    block and read by the editor's timers; each is a lock-free 32-bit atomic so that the reader sees a whole
    value, possibly from a different block than its neighbours. Members are constructed in declaration order
    and destroyed in reverse: the update check is stopped before the engine's builder thread, and both before
    the parameter state goes. */
class BrevaroProcessor : public juce::AudioProcessor
{
public:
    /** Samples per spectrum block handed to the editor. */
    static constexpr int spectrumBlockSize = 2048;

    /** Makes the window createEditor returns. The processor library knows no window: the plug-in, which
        links the editor, passes its factory in. */
    using EditorFactory = juce::AudioProcessorEditor* (*)(BrevaroProcessor&);

    /** A processor whose createEditor uses the given factory; without one (the processor's own tests) it
        gives the framework's generic parameter editor. */
    explicit BrevaroProcessor (EditorFactory editorFactory = nullptr);
    ~BrevaroProcessor() override;

    /** "Brevaro". */
    const juce::String getName() const override;

    /** Prepares the engine for a sample rate (building the first plate model) and restarts the MIDI values
       and the analyser feed; the block size is not needed. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Keeps the engine and its builder thread as they are until the next prepare or the destruction. */
    void releaseResources() override;

    /** One host block: snapshot, MIDI, input meter, engine, output meter, spectrum feed, telemetry.
        Real-time safe: no heap memory, and no lock except in the first block after a restore that followed a
        program change, which announces the restored values again (see settleRestoreAfterProgram). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    /** The framework's bypassed processing, after the same settling of a restore that processBlock starts
        with (see settleRestoreAfterProgram). */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlockBypassed;

    /** The longest tail any metal can ring for, whatever the parameters. */
    double getTailLengthSeconds() const override;

    /** Pitch bend and the mod wheel can play whoop and slosh. */
    bool acceptsMidi() const override;

    /** No MIDI leaves the plug-in. */
    bool producesMidi() const override;

    /** A new editor on this processor, made by the editor factory; the framework owns it. */
    juce::AudioProcessorEditor* createEditor() override;

    /** Always true. */
    bool hasEditor() const override;

    /** The factory programs. */
    int getNumPrograms() override;
    /** The last program chosen, whether or not it is still in effect. */
    int getCurrentProgram() override;
    /** Chooses a factory program. */
    void setCurrentProgram (int index) override;
    /** A factory program's name, or empty text for an index outside the list. */
    const juce::String getProgramName (int index) override;
    /** Does nothing: factory program names are fixed. */
    void changeProgramName (int index, const juce::String& newName) override;

    /** Writes the plug-in's state. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores a state written by getStateInformation, or changes nothing when the data is refused. While a
        window is open (windowHoldsViewSettings), the window's zoom and skin stay in the state. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Restores a user preset, a state written by getStateInformation, keeping the zoom and skin the state
        holds: a preset carries a sound, not somebody's view of the window. */
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** Turns the decaySlope parameter of older saved state into air, in a state tree about to be
        installed; a tree without it is left as it is. */
    static void migrateLegacyDecaySlope (juce::ValueTree& tree);

    /** Mono to mono, stereo to stereo or mono to stereo, with the sidechain off, mono or stereo. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The meter of one stereo block: the largest magnitude and the RMS over both channels. A mono block
       passes its channel as both left and right. Samples that are not finite count as silence. */
    static void measurePeakAndRms (int numSamples, const float* left, const float* right, float& rms,
                                   float& peak) noexcept;

    /** Audio thread: collects one output frame for the analyser, handing a full FIFO to the editor when the
        previous block has been taken (otherwise the full FIFO is dropped). */
    void pushSpectrumSample (float left, float right) noexcept;

    /** Message thread: copies the waiting spectrum block into two arrays of spectrumBlockSize floats and
       returns true, or returns false when none is waiting. */
    bool pullSpectrumBlock (float* left, float* right) noexcept;

    //==================================================================================================
    juce::AudioProcessorValueTreeState apvts; ///< the 99 parameters and the state tree

private:
    ParameterPointers parameterValues; // the parameters' atomic values, resolved once for the audio thread

public:
    PlateEngine engine; ///< the reverb

    std::atomic<float> limiterGain { 1.0f };  ///< safety limiter gain after the last block; 1 = not limiting
    std::atomic<float> waterSloshX { 0.5f };  ///< water-slosh display position X of the voice being heard
    std::atomic<float> waterSloshY { 0.75f }; ///< water-slosh display position Y of that voice
    std::atomic<float> orbitPhase { 0.0f };   ///< pickup orbit phase of that voice, radians
    std::atomic<float> sidechainWhoop { 0.0f }; ///< present sidechain drive of whoop
    std::atomic<float> sidechainSlosh { 0.0f }; ///< present sidechain drive of the water slosh
    std::atomic<float> inputRms { 0.0f };       ///< RMS of the last block's main input
    std::atomic<float> inputPeak { 0.0f };      ///< peak of the last block's main input
    std::atomic<float> outputRms { 0.0f };      ///< RMS of the last block's output
    std::atomic<float> outputPeak { 0.0f };     ///< peak of the last block's output

    float spectrumFifoLeft[spectrumBlockSize] {};   ///< output samples being collected; audio thread only
    float spectrumFifoRight[spectrumBlockSize] {};  ///< output samples being collected; audio thread only
    float spectrumBlockLeft[spectrumBlockSize] {};  ///< the last complete block handed to the editor
    float spectrumBlockRight[spectrumBlockSize] {}; ///< the last complete block handed to the editor
    std::int32_t spectrumFifoIndex = 0;             ///< next write position in the two FIFOs, 0..2048
    std::atomic<bool> spectrumBlockReady { false }; ///< true while a handed-over block waits for the editor
    std::atomic<double> spectrumSampleRate { 48000.0 }; ///< sample rate of the last prepare, for the analyser

    UpdateChecker updateChecker;     ///< the update check the editor starts
    juce::CriticalSection stateLock; ///< serialises state save/restore and the editor's zoom and theme
    std::atomic<std::int32_t> currentProgram { 0 };  ///< last chosen factory program, 0..22
    std::atomic<bool> programSelected { true };      ///< whether currentProgram is in effect
    std::atomic<std::uint32_t> programChoices { 0 }; ///< counts setCurrentProgram calls, unlike restores
    std::atomic<std::uint32_t> stateRestores { 0 };  ///< counts states restored, user presets included

    /** The saved preset a window showed in effect as it closed, with the counts of program choices and
        restores it was shown at: the next window shows it again while nothing else has been loaded since.
        Not part of the state; message thread only. */
    struct ShownUserPreset
    {
        juce::String name;                ///< empty when the window showed a program or nothing
        std::uint32_t programChoices = 0; ///< programChoices as the window last followed it
        std::uint32_t stateRestores = 0;  ///< stateRestores as the window closed
    };
    ShownUserPreset shownUserPreset;      ///< see ShownUserPreset
    bool windowHoldsViewSettings = false; ///< under stateLock: an open window shows editorZoom and theme

    float pitchBend = 0.0f; ///< last MIDI pitch bend, -1..1; audio thread and prepare only
    float modWheel = 0.0f;  ///< last MIDI controller 1 value, 0..1; audio thread and prepare only

private:
    void scanMidi (const juce::MidiBuffer& midi) noexcept;
    void restoreState (const void* data, int sizeInBytes, bool isUserPreset);

    EditorFactory editorFactory;
    void publishTelemetry() noexcept;

    // A host reopening a project may choose the saved program and then restore the saved state, both before
    // the next block. The program's announcements reach such a host only with that block (the VST3 wrapper
    // reports changes made off its message thread at the end of a block, and hosts queue edits until their
    // next block), while a restore is announced to no host: the host would take the program's values over the
    // restored ones, play them and save them. So a restore that lands in that window keeps the restored
    // values that differ from the program's, and the next block tells the host those values once more.
    void rememberProgramValues();
    void keepRestoredValuesForTheNextBlock();
    void settleRestoreAfterProgram();

    // Normalised values the last program change left, as the parameters read them back.
    std::array<std::atomic<float>, numParameters> programValues {};
    // Restored values the next block announces again; NaN where the restore matched the program.
    std::array<std::atomic<float>, numParameters> restoredValues {};
    // A program was announced and no block has started since.
    std::atomic<bool> programAwaitingBlock { false };
    // restoredValues holds values for the next block.
    std::atomic<bool> restoreAwaitingBlock { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevaroProcessor)
};

} // namespace brevaro
