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
    if (presetBar == nullptr)
        return;

    // A program chosen since the last tick (by the host, say) replaces a saved preset shown in the bar; a
    // restored state, such as the saved preset loading with the program it was saved on, does not.
    const auto choices = processor.programChoices.load();
    const bool programChosen = choices != lastProgramChoices;
    lastProgramChoices = choices;

    if ((presetBar->getCurrentPresetName().isNotEmpty() && !programChosen)
        || !processor.programSelected.load())
        return;

    const int program = processor.getCurrentProgram();
    if (program == lastSyncedProgram && !programChosen)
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

    // A check's thread goes on for a moment after its answer is in, and a click before it has gone would
    // start nothing: the button waits for both.
    checkUpdatesButton.setEnabled (info.status != UpdateChecker::checking && !updateChecker->isThreadRunning());
}

void PlateEditor::startUpdateCheck()
{
    // An empty version compares with the running one; a check already running is left alone.
    updateChecker->startCheck ({});
    updateStatusLabel.setText ("Checking...", juce::dontSendNotification);
}

void PlateEditor::showAboutBox()
{
    auto& box = juce::CallOutBox::launchAsynchronously (std::make_unique<AboutPanel> (processor),
                                                        helpButton.getBounds(), this);

    // An arrow as long as the frame is wide puts the box's edge on the button's edge, not over it.
    box.setArrowSize (static_cast<float> (box.getLookAndFeel().getCallOutBoxBorderSize (box)));
    // Made long after the window's widgets were told to show the keyboard, and opened with it on a link.
    showKeyboardFocus (box);
    aboutBox = &box;
    placeAboutBox();
}

void PlateEditor::placeAboutBox()
{
    // The box scales with the window as the canvas does, so it is placed in design pixels beside the help
    // button's design area and drawn through the canvas's transform: at small zooms the window has no room
    // for the panel's design size next to the button, and at large ones the panel's text would look small.
    if (auto* box = dynamic_cast<juce::CallOutBox*> (aboutBox.getComponent()))
    {
        box->setTransform (canvas.getTransform());
        box->updatePosition (helpButton.getBounds(), canvas.getLocalBounds());
    }
}

} // namespace brevaro
