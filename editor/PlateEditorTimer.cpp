// The editor's 100 ms timer and the header actions it follows up: the limit light, the sidechain panel, the
// preset bar following program changes made elsewhere, the update check and its status, and the about box.

#include "editor/AboutPanel.h"
#include "editor/PlateEditor.h"

#include <cmath>

namespace brevaro
{

namespace
{
// The limiter counts as working below this gain; the light then fades by the factor per tick and goes dark
// below the floor. Changes smaller than the step are not worth a repaint.
constexpr float limitingGain = 0.999f;
constexpr float limitFadeFactor = 0.72f;
constexpr float limitDarkBelow = 0.02f;
constexpr float limitRepaintStep = 0.005f;

juce::String updateStatusText (const UpdateChecker::StatusInfo& info)
{
    switch (info.status)
    {
        case UpdateChecker::checking:
            return "Checking...";
        case UpdateChecker::upToDate:
            return "Up to date";
        case UpdateChecker::updateAvailable:
            return "Update available: " + info.latestVersion;
        case UpdateChecker::failed:
            return "Update check failed";
        default:
            return {};
    }
}
} // namespace

void PlateEditor::timerCallback()
{
    // Automation of the crossovers reaches the dividers and range texts within one tick.
    refreshCrossoverRanges();
    updateLimitLight();

    if (sidechainPanel != nullptr)
        sidechainPanel->refreshControls();

    followHostProgram();
    showUpdateStatus();
}

void PlateEditor::updateLimitLight()
{
    if (limitLed == nullptr)
        return;

    const float current = limitLed->level;
    const float target = processor.limiterGain.load (std::memory_order_relaxed) < limitingGain
        ? 1.0f
        : current * limitFadeFactor;

    if (std::abs (target - current) > limitRepaintStep)
    {
        limitLed->level = target < limitDarkBelow ? 0.0f : target;
        limitLed->repaint();
    }
}

void PlateEditor::followHostProgram()
{
    // A saved preset shown in the bar stays shown: the host's program is not what is in effect then.
    if (presetBar == nullptr || presetBar->getCurrentPresetName().isNotEmpty()
        || !processor.programSelected.load())
        return;

    const int program = processor.getCurrentProgram();
    if (program == lastSyncedProgram)
        return;

    if (program >= 0 && program < static_cast<int> (programPosition.size()))
        presetBar->selectFactoryPreset (programPosition[static_cast<size_t> (program)]);

    lastSyncedProgram = program;
}

void PlateEditor::showUpdateStatus()
{
    const auto info = updateChecker->getStatus();
    const auto text = updateStatusText (info);

    if (updateStatusLabel.getText() != text)
        updateStatusLabel.setText (text, juce::dontSendNotification);

    checkUpdatesButton.setEnabled (info.status != UpdateChecker::checking);
}

void PlateEditor::startUpdateCheck()
{
    // An empty version compares with the running one; a check already running is left alone.
    updateChecker->startCheck ({});
    updateStatusLabel.setText ("Checking...", juce::dontSendNotification);
}

void PlateEditor::showAboutBox()
{
    // The box is a child of this window and points at the help button through the zoom's transform; resized
    // keeps it there.
    const auto helpArea = getLocalArea (&helpButton, helpButton.getLocalBounds());
    auto& box
        = juce::CallOutBox::launchAsynchronously (std::make_unique<AboutPanel> (processor), helpArea, this);
    aboutBox = &box;
}

} // namespace brevaro
