#pragma once

#include "engine/ModeBankKernel.h"
#include "engine/PlateModel.h"
#include "engine/Smoother.h"
#include "engine/VoiceParameters.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brevaro
{

/** Plays one PlateModel: a bank of up to maxModes two-pole mode filters fed by one mono input and heard at a
    left and a right pickup, with the plate's motion (water slosh, whoop, orbiting pickups, drift).

    All storage is allocated by the constructor; nothing after it allocates, locks or waits. Lifecycle:
    prepare, loadModel and setParameters (which primes the voice) before the first render; then
    setParameters every audio block, updateBlock every 64-sample control block and render for every chunk
    of at most 64 samples. Touched only by the thread that prepares and runs the engine. */
class PlateVoice
{
public:
    /** The per-mode arrays, side by side so that the bank streams through contiguous memory. */
    struct alignas (64) Modes
    {
        std::array<float, maxModes> frequency {};        ///< Hz, from the model
        std::array<float, maxModes> driverGain {};       ///< excitation gain, from the model
        std::array<float, maxModes> modelPickupLeft {};  ///< the model's left pickup gain
        std::array<float, maxModes> modelPickupRight {}; ///< the model's right pickup gain
        std::array<float, maxModes> waterCoupling {};    ///< squared mode shape at the water pool
        std::array<float, maxModes> partnerCoupling {};  ///< squared mode shape at the pool's partner point
        std::array<float, maxModes> spring {};      ///< resonator pull toward 0, |1 - pole|^2 (ModeBankView)
        std::array<float, maxModes> damping {};     ///< resonator loss per sample, 1 - r^2
        std::array<float, maxModes> b0 {};          ///< input gain: band level times driver gain
        std::array<float, maxModes> y1 {};          ///< last output
        std::array<float, maxModes> d1 {};          ///< last step: last output minus the one before
        std::array<float, maxModes> pickupLeft {};  ///< left pickup gain heard by render
        std::array<float, maxModes> pickupRight {}; ///< right pickup gain heard by render
        std::array<float, maxModes> pickupLeftTarget {};  ///< where the left gain glides while orbiting
        std::array<float, maxModes> pickupRightTarget {}; ///< the same on the right
        // What the sweep last computed each mode from, and what it got: a mode whose inputs have not changed
        // is not computed again. NaN frequencies: nothing computed yet.
        std::array<float, maxModes> weighedFrequency {};       ///< Hz the band weights were taken at
        std::array<std::array<float, 4>, maxModes> weights {}; ///< each band's share of the mode there
        std::array<double, maxModes> sweptLogDecay {};         ///< weighted log of the band decays
        std::array<double, maxModes> sweptDecayMean {};        ///< its exponential
        std::array<double, maxModes> sweptFrequency {};        ///< Hz the coefficients were computed for
        std::array<double, maxModes> sweptDecayBase {};        ///< decay before air and cap, seconds
        std::array<float, maxModes> sweptAirFactor {};         ///< air factor
        std::array<double, maxModes> sweptPowerGain {};        ///< resonator power gain for white input
        std::array<double, maxModes> sweptRolloff {};          ///< low-frequency roll-off of the estimate
        std::array<std::uint16_t, maxModes> m {};              ///< mode index along x
        std::array<std::uint16_t, maxModes> n {};              ///< mode index along y
        std::array<std::uint8_t, maxModes> band {};            ///< plate 0..3
    };

    /** A voice without modes, not primed, at 48 kHz. Allocates all of its storage. */
    PlateVoice();
    ~PlateVoice();

    PlateVoice (const PlateVoice&) = delete;
    PlateVoice& operator= (const PlateVoice&) = delete;

    /** Sets the per-rate constants and puts the motion and every mode's state at rest. */
    void prepare (double newSampleRate) noexcept;

    /** Replaces the model in place (the engine's prepare); a primed voice recomputes every mode at once. */
    void loadModel (const PlateModel& model) noexcept;

    /** Replaces the model for a voice about to fade in: every mode stays silent until the block sweep
        recomputes it, 256 modes per control block. */
    void loadModelForCrossfade (const PlateModel& model) noexcept;

    /** Takes the engine's parameters as smoother targets; the first call after prepare also snaps them and
        computes every mode. */
    void setParameters (const VoiceParameters& parameters) noexcept;

    /** Recomputes mode i's pickup targets and coefficients from the plate, the parameters and the motion, and
        adds its expected output power to energyAccumulator. */
    void updateMode (int i) noexcept;

    /** Adds the voice's output for count samples of input to the two buffers. */
    void render (const float* input, float* outLeft, float* outRight, int count) noexcept;

    /** One 64-sample control block of smoothing and motion, and the sweep of the next 256 modes. */
    void updateBlock() noexcept;

    /** The bank's arrays, as the kernel sees them. */
    ModeBankView modeBankView() const noexcept;

    //==============================================================================================
    int modeCount = 0;           ///< valid modes, 0..maxModes
    double sampleRate = 48000.0; ///< Hz
    bool primed = false;         ///< false after prepare until the first setParameters

    Smoother decay;                     ///< decay time, seconds
    Smoother airFactor;                 ///< high-frequency damping exponent
    std::array<Smoother, 4> bandDecay;  ///< per-band decay multiplier
    std::array<Smoother, 4> bandLevel;  ///< per-band level
    std::array<Smoother, 4> water;      ///< per-band water amount
    std::array<Smoother, 4> orbit;      ///< per-band orbit amount
    std::array<Smoother, 4> whoop;      ///< per-band whoop amount
    std::array<Smoother, 4> drift;      ///< per-band drift amount
    std::array<Smoother, 4> pitchScale; ///< per-band metal pitch scale
    std::array<Smoother, 4> decayScale; ///< per-band metal decay scale
    Smoother sloshRate;                 ///< Hz
    Smoother orbitRate;                 ///< Hz

    std::array<float, 4> logBandDecay {};                         ///< ln of each bandDecay current value
    std::array<float, 3> crossovers { 250.0f, 1000.0f, 4000.0f }; ///< Hz, from the loaded model
    int plateCount = 4;                                           ///< from the loaded model, 1..4
    std::array<std::array<float, 5>, 4> bandLayout { ///< per band: shape, pickLX, pickLY, pickRX, pickRY
                                                     { { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f },
                                                       { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f },
                                                       { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f },
                                                       { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f } }
    };

    float driftCoefficient = 0.99989f; ///< per-block memory of the drift walks
    float driftAmplitude = 0.013f;     ///< per-block step of the drift walks
    float whoopAttack = 0.992f;        ///< per-block rise of the whoop detector
    float whoopRelease = 0.9967f;      ///< per-block fall of the whoop detector
    float sloshDecay = 0.983f;         ///< per-block decay of the held slosh excitation

    float orbitPhase = 0.0f; ///< pickup orbit phase, radians 0..2 pi; read by the editor
    float orbitCos = 1.0f;   ///< cosine of orbitPhase
    float orbitSin = 0.0f;   ///< sine of orbitPhase

    float whoopInput = 0.0f; ///< -1..1, written by the engine each control block (pitch bend and sidechain)
    float sloshInput
        = 0.0f; ///< 0 or more, written by the engine each control block (mod wheel and sidechain)

    float whoopLevel = 0.0f;     ///< output level relative to unit input, smoothed
    float whoopEnvelope = 0.0f;  ///< 0..1, how hard the plate is driven
    bool anyWhoop = false;       ///< some band's whoop was above 0 at the last control block
    double outputPowerSum = 0.0; ///< output power summed by render while anyWhoop
    int outputSampleCount = 0;   ///< samples in outputPowerSum

    float driftWalkA = 0.0f;              ///< slow random walk, -1..1
    float driftWalkB = 0.0f;              ///< second slow random walk, -1..1
    std::uint32_t randomState = 0xC0FFEE; ///< generator state of the drift walks

    float sloshExcitation = 0.0f; ///< held input peak driving the slosh
    float sloshPositionA = 0.0f;  ///< first slosh oscillator
    float sloshVelocityA = 0.0f;  ///< its velocity
    float sloshPositionB = 0.0f;  ///< second slosh oscillator
    float sloshVelocityB = 0.0f;  ///< its velocity
    float waterSloshX = 0.5f;  ///< 0..1: balance between the pool and its partner point; read by the editor
    float waterSloshY = 0.75f; ///< 0.5..1: depth of the water's effect; read by the editor

    double modelEnergy = 0.0;       ///< output power at unit input power, from the last complete sweep
    double energyAccumulator = 0.0; ///< summed by updateMode during a sweep
    int updateCursor = 0;           ///< next mode of the sweep
    bool silent = false;            ///< the bank has rung out with no input; render skips it
    float inputPeak = 0.0f;         ///< peak absolute input since the last control block

    /** The per-mode arrays (fixed storage for maxModes modes). */
    const std::unique_ptr<Modes> modes;

    /** The instruction set render runs the bank with: the fastest this machine has. Tests and benchmarks may
        pick another one to compare them. */
    ModeBankKernel kernel = fastestModeBankKernel();

    /** Modes recomputed per control block: a sweep of 8192 modes takes 32 blocks. */
    static constexpr int sweepLength = 256;

private:
    /** What a sweep shares between its modes: computed once per sweep instead of once per mode. */
    struct SweepConstants
    {
        std::array<double, 4> bandDecayFactor {}; ///< exp of each logBandDecay
        std::array<float, 3> fadeBelow {};        ///< below this, a crossover's fade is surely at its start
        std::array<float, 3> fadeAbove {};        ///< above this, surely at its end
        int fades = 0;                            ///< crossovers in use
        std::array<bool, 4> orbiting {};          ///< the band's pickups orbit
        std::array<std::array<float, 4>, 4> pickupPositions {}; ///< where: left x, y, right x, y
    };

    /** One sweep's scratch: the modes whose coefficients it computes, and what it computes. */
    struct SweepScratch
    {
        std::array<int, sweepLength> index {};        ///< modes whose coefficients are due
        std::array<double, sweepLength> frequency {}; ///< their frequencies
        std::array<double, sweepLength> decayBase {}; ///< their decays before air and cap
        std::array<float, sweepLength> spring {};     ///< results
        std::array<float, sweepLength> damping {};    ///< ...
        std::array<double, sweepLength> powerGain {}; ///< ...
        std::array<double, sweepLength> rolloff {};   ///< ...
        std::array<bool, sweepLength> sounding {};    ///< the swept modes that are not muted
    };

    SweepConstants sweepConstants() const noexcept;
    void weightsAt (float frequency, const SweepConstants& constants,
                    std::array<float, 4>& weights) const noexcept;
    void sweep (int first, int count, const SweepConstants& constants) noexcept;
    bool beginMode (int i, const SweepConstants& constants, int& pending) noexcept;
    void finishMode (int i) noexcept;
    void forgetSweptInputs (int count) noexcept;
    SweepScratch sweepScratch;
    void setSmoothingCoefficients() noexcept;
    void loadModes (const PlateModel& model) noexcept;
    void recomputeAllModes() noexcept;
};

} // namespace brevaro
