#pragma once

#include "engine/EngineSettings.h"
#include "engine/PlateGeometry.h"
#include "engine/PlateModel.h"
#include "engine/PlateModelBuilder.h"
#include "engine/PlateVoice.h"
#include "engine/Smoother.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace brevaro
{

/** A filter state as it should be kept: values below 1e-20 are flushed to 0 so that silence stays cheap, and
    NaN or infinity (left by a wild input sample or an overflow) restarts the filter from rest instead of
    silencing it for good. */
inline float settledState (float state) noexcept
{
    const float magnitude = std::abs (state);
    return magnitude >= 1.0e-20f && magnitude <= std::numeric_limits<float>::max() ? state : 0.0f;
}

/** A two-pole filter in transposed direct form II; used for the wet path's side-channel high-pass. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f; ///< coefficients, normalised by a0
    float z1 = 0.0f, z2 = 0.0f;                                 ///< states

    /** Cookbook high-pass, computed in double precision and stored as floats. */
    void setHighPass (double frequency, double sampleRate, double q) noexcept;

    /** One sample; the states are kept settled (see settledState). */
    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = settledState (b1 * x - a1 * y + z2);
        z2 = settledState (b2 * x - a2 * y);
        return y;
    }
};

/** The whole reverb: input stage, pre-delay, two crossfading plate voices, stereo stage, safety limiter
    and dry/wet mix, with a 64-sample control block for smoothing and motion.

    The data members are public because the processor publishes several of them to the editor after
    every block; only the audio thread (and prepare) ever writes them. Declaration order matters: the
    builder thread must be stopped before the models it reads are destroyed. */
class PlateEngine
{
public:
    static constexpr int controlBlockSize = 64;

    /** The sample rates the engine runs at. prepare clamps a rate outside them into them, and keeps the rate
        it had for one that is no rate at all (NaN, infinite, zero or negative). */
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    PlateEngine();
    ~PlateEngine();
    PlateEngine (const PlateEngine&) = delete;
    PlateEngine& operator= (const PlateEngine&) = delete;

    /** Sets the engine up for a sample rate while no audio runs: allocates the pre-delay memory,
        builds the first plate model on the calling thread and restarts the builder thread. A rate the
        engine cannot run at is replaced as usableSampleRate says; the engine can always process after it. */
    void prepare (double sampleRate, const EngineSettings& settings);

    /** One host block, in place if the caller wishes: every input and sidechain sample of a position is
        read before that position's output is written. outL == outR means a mono output; sidechainL is
        null without a sidechain, sidechainR null for a mono one. Real-time safe. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  const float* sidechainL, const float* sidechainR) noexcept;

    /** Takes the block's parameter snapshot; posts a model request when the plates' structure changed. */
    void setParameters (const EngineSettings& settings) noexcept;

    /** The last MIDI pitch bend (-1..1) and mod wheel (0..1) of the block. */
    void setMidi (float pitchBend, float modWheel) noexcept;

    /** Everything that moves once per control block; called by process. */
    void updateControlBlock() noexcept;

    /** Wet stereo stage for one sample: the side signal loses everything below about 140 Hz, so the lows
        leave the wet path in mono. */
    void applyStereoStage (float& left, float& right) noexcept
    {
        const float mid = (left + right) * 0.5f;
        const float side = sideHighPass[1].process (sideHighPass[0].process ((left - right) * 0.5f));
        left = mid + side;
        right = mid - side;
    }

    /** Safety limiter and soft clip for one sample: non-finite samples become 0, peaks above 1.8 are
        turned down (instant attack, 30 ms down, 150 ms back up) and nothing leaves above 1.98. */
    void applyLimiter (float& left, float& right) noexcept
    {
        if (! std::isfinite (left))
            left = 0.0f;
        if (! std::isfinite (right))
            right = 0.0f;
        const float peak = std::max (std::abs (left), std::abs (right));
        limiterEnvelope = peak > limiterEnvelope ? peak : limiterEnvelope * limiterEnvelopeDecay;
        float target = 1.0f;
        if (std::isfinite (limiterEnvelope) && limiterEnvelope >= 1.0e-20f)
            target = limiterEnvelope > 1.8f ? 1.8f / limiterEnvelope : 1.0f;
        else
            limiterEnvelope = 0.0f;
        limiterGain = target + (limiterGain - target) * (limiterGain > target ? limiterAttack : limiterRelease);
        if (target >= 1.0f && limiterGain > 0.999999f)
            limiterGain = 1.0f;
        left = softClip (left * limiterGain);
        right = softClip (right * limiterGain);
    }

    /** Bends anything above 1.8 smoothly toward 1.98, the hard ceiling of the output. */
    static float softClip (float value) noexcept
    {
        const float magnitude = std::abs (value);
        if (magnitude <= 1.8f)
            return value;
        return std::copysign (1.8f + 0.18f * std::tanh ((magnitude - 1.8f) / 0.18f), value);
    }

    /** The rate prepare runs at when asked for this one: the rate clamped to minSampleRate..maxSampleRate,
        or the current rate when the request is NaN, infinite, zero or negative. */
    double usableSampleRate (double requested) const noexcept;

    /** The voice parameters for a settings snapshot, metals looked up per band; every value is finite. */
    static VoiceParameters makeVoiceParameters (const EngineSettings& settings) noexcept;

    /** Recomputes the sidechain follower's per-block attack and release from its follow setting. */
    void updateFollowCoefficients() noexcept;

    /** Output gain of a voice, turned down when its expected level exceeds its reference by more than 6 dB. */
    float loudnessCompensation (int voice) const noexcept;

    // --- Voices and model hand-over -------------------------------------------------------------
    std::array<PlateVoice, 2> voices;      ///< the active voice and the one fading in or out
    int activeVoice = 0;                   ///< the voice heard outside a crossfade
    PlateModelBuilder builder;             ///< background model building
    PlateModel stagingModel;               ///< a newly built model, copied out of the builder
    PlateModel initialModel;               ///< the model prepare builds

    // --- Input stage ----------------------------------------------------------------------------
    Smoother mix, inputGain, tilt, predelaySamples, lowCut; ///< smoothed per control block
    float lowCutFrequency = 35.0f;         ///< Hz, current
    float lowCutCoefficient = 0.0f;        ///< one-pole coefficient of both low-cut stages
    std::array<float, 2> lowCutState {};   ///< the two low-cut stages
    float tiltCoefficient = 0.0f;          ///< one-pole low-pass at 800 Hz
    float tiltState = 0.0f;
    std::array<Biquad, 2> sideHighPass {}; ///< fourth-order 140 Hz high-pass on the wet side signal
    std::vector<float> predelayRing;       ///< pre-delay memory, a power of two long
    std::uint32_t predelayMask = 0;        ///< ring size - 1
    std::uint32_t predelayWrite = 0;       ///< next write position
    float previousPredelay = 1.0f;         ///< delay in samples at the end of the previous control block
    float dryGain = 1.0f, wetGain = 0.0f;  ///< mix gains of the current control block
    int controlCountdown = 0;              ///< samples left in the current control block

    int crossfadeLength = 112;             ///< control blocks per crossfade
    int crossfadeRemaining = 0;            ///< control blocks left in the running crossfade
    float incomingWeight = 1.0f;           ///< sine of the crossfade angle
    float outgoingWeight = 0.0f;           ///< cosine of the crossfade angle
    std::uint32_t lastModelVersion = 0;    ///< version of the last model loaded

    std::array<PlateGeometry, 4> lastGeometry {};                     ///< geometry of the last posted request
    std::array<float, 3> lastCrossovers { 250.0f, 1000.0f, 4000.0f }; ///< its crossovers
    int lastPlateCount = 4;                                           ///< its plate count

    std::array<float, 2> voiceGain { 1.0f, 1.0f };          ///< 1 / normalisation per voice
    std::array<float, 2> voiceNormalisation { 1.0f, 1.0f }; ///< each voice's model normalisation
    std::array<Smoother, 2> outputGain {};                  ///< per-voice gain applied to its output

    // --- Safety limiter -------------------------------------------------------------------------
    float limiterEnvelope = 0.0f;
    float limiterGain = 1.0f;              ///< gain of the last processed sample; 1 = not limiting
    float limiterEnvelopeDecay = 0.0f, limiterAttack = 0.0f, limiterRelease = 0.0f;

    double sampleRate = 48000.0;
    double controlRate = 750.0;            ///< sampleRate / 64

    // --- Sidechain, bloom and MIDI --------------------------------------------------------------
    bool sidechainOn = false;              ///< sanitised sc_on
    bool sidechainActive = false;          ///< sidechainOn and a sidechain is connected
    float sidechainWhoopDepth = 0.0f, sidechainSloshDepth = 0.0f;
    float sidechainFollow = 0.5f, sidechainBloom = 0.0f;
    float followAttack = 0.0f, followRelease = 0.0f; ///< per-block coefficients of sidechainEnvelope
    float sidechainPeak = 0.0f;            ///< peak of the mono sidechain in this control block
    float sidechainEnvelope = 0.0f;        ///< smoothed sidechain level, 0..1
    float inputPeak = 0.0f;                ///< peak of the mono input (before drive) in this control block
    float fastEnvelope = 0.0f, slowEnvelope = 0.0f; ///< bloom detectors
    float fastRise = 0.0f, fastFall = 0.0f, slowRise = 0.0f, slowFall = 0.0f;
    float bloomFactor = 1.0f;              ///< scales the sidechain whoop drive toward the tail
    bool midiOn = false;
    Smoother pitchBend, modWheel;
    float meanDecayScale = 1.0f;           ///< mean metal decay scale of the sounding plates

    // --- Per-chunk buffers ----------------------------------------------------------------------
    enum ScratchBuffer
    {
        wetInput = 0,
        activeLeft,
        activeRight,
        outgoingLeft,
        outgoingRight
    };
    alignas (64) float scratch[5][controlBlockSize] {};
};

} // namespace brevaro
