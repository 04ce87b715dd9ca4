/*
 * Fills the about box with its texts and links, styles them and stacks them from top to bottom.
 * The constructor sets the texts, then calls applyColours() and setSize(), which runs the first
 * layout through resized(). Later changes of look-and-feel or parent go back through
 * applyColours(), so fonts and colours are set in that one place, while paint() reads the theme
 * again for the background. A click on a link passes its stored address to the opener the panel
 * owns.
 */
#include "editor/AboutPanel.h"

#include "editor/AddressOpener.h"
#include "editor/ColourContrast.h"
#include "kovo_ui/KovoLookAndFeel.h"

#include <algorithm>

namespace brevaro
{

namespace
{
// The line breaks are set by hand, one entry per line, so longer text has to fit both the panel's
// width and the 202 pixels resized() gives the label.
const char* const descriptionLines[] = {
    "Brevaro models up to four independent vibrating plates across the spectrum",
    "- as real resonators, so each part of the spectrum gets its own size,",
    "stiffness, shape, and placement. Drive audio into the plates and they ring",
    "in a dense, blooming reverb.",
    "",
    "Hover any control for a short note on what it does. Drag the corner to",
    "resize, or right-click an empty area to pick a zoom.",
    "",
    "Questions, bugs, feature requests, or trouble getting started? We would love",
    "to hear from you:",
};

juce::String descriptionText()
{
    juce::StringArray lines;
    for (const auto* line : descriptionLines)
        lines.add (line);
    return lines.joinIntoString ("\n");
}
} // namespace

//======================================================================================================================
AboutPanel::Link::Link (const juce::String& linkText, const juce::String& linkAddress,
                        const Opener& linkOpener)
    : juce::HyperlinkButton (linkText, juce::URL())
    , address (linkAddress)
    , opener (linkOpener)
{
}

AboutPanel::Link::~Link() = default;

// Replaces the base class's click, which would launch the button's own URL; that URL is left empty
// in the constructor, and the address is kept separately.
void AboutPanel::Link::clicked()
{
    if (opener)
        opener (address);
}

//======================================================================================================================
juce::String AboutPanel::supportEmail()
{
    return BREVARO_SUPPORT_EMAIL;
}

juce::String AboutPanel::websiteHost()
{
    return BREVARO_WEBSITE_HOST;
}

// An empty opener is replaced by openAddress, so the member is callable. The links keep a
// reference to that member, not a copy, so it must stay declared before them in the class: it is
// then built first and destroyed last.
AboutPanel::AboutPanel (BrevaroProcessor& processor, Opener linkOpener)
    : opener (linkOpener ? std::move (linkOpener) : Opener (&openAddress))
    , mailLink (supportEmail(), "mailto:" + supportEmail(), opener)
    , websiteLink (websiteHost() + "/brevaro", "https://" + websiteHost() + "/brevaro/", opener)
{
    titleLabel.setText (processor.getName(), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    versionLabel.setText (juce::String ("Multi-band physical-plate reverb   |   v") + BREVARO_VERSION_STRING,
                          juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (versionLabel);

    descriptionLabel.setText (descriptionText(), juce::dontSendNotification);
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (descriptionLabel);

    mailLink.setTooltip ("Email Kovo Audio support with questions, bugs, or feature requests.");
    websiteLink.setTooltip ("Open the Brevaro website in your browser.");

    for (auto* link : { &mailLink, &websiteLink })
        addAndMakeVisible (*link);

    // The panel has no parent yet, so this is a first styling; parentHierarchyChanged() repeats it
    // once the panel sits in a window.
    applyColours();
    setSize (panelWidth, panelHeight);
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::applyColours()
{
    const auto& theme = kovo_ui::themeFor (*this);

    // Fonts carry their typeface, so they are set again with the colours whenever the skin may have changed.
    titleLabel.setFont (kovo_ui::themeFontFor (*this, 24.0f));
    versionLabel.setFont (kovo_ui::themeFontFor (*this, 12.0f));
    descriptionLabel.setFont (kovo_ui::themeFontFor (*this, 13.5f));

    // The false keeps the font at 13.5 instead of scaling it to the height of the link, as the two
    // links differ in height (24 and 20).
    for (auto* link : { &mailLink, &websiteLink })
        link->setFont (kovo_ui::themeFontFor (*this, 13.5f), false, juce::Justification::horizontallyCentred);

    titleLabel.setColour (juce::Label::textColourId, theme.textStrong);
    // The brightened accent is used if it reaches 4.5:1 on the surface, otherwise the strong text
    // colour; if neither reaches it, the one with more contrast.
    versionLabel.setColour (
        juce::Label::textColourId,
        pickContrastingColour (theme.surface, 4.5, theme.accent.brighter (0.3f), { theme.textStrong }));
    descriptionLabel.setColour (juce::Label::textColourId, theme.text);

    const auto linkColour
        = pickContrastingColour (theme.surface, 4.5, theme.accent.brighter (0.35f), { theme.textStrong });
    mailLink.setColour (juce::HyperlinkButton::textColourId, linkColour);
    websiteLink.setColour (juce::HyperlinkButton::textColourId, linkColour);

    // The surface and outline are read from the theme in paint(), so they change only with a
    // repaint.
    repaint();
}

void AboutPanel::lookAndFeelChanged()
{
    applyColours();
}

void AboutPanel::parentHierarchyChanged()
{
    applyColours();
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    g.fillAll (theme.surface);
    g.setColour (theme.outline);
    g.drawRect (getLocalBounds(), 1);
}

void AboutPanel::resized()
{
    const int contentWidth = std::max (0, getWidth() - 40);
    int remaining = std::max (0, getHeight() - 28);
    int y = 14;

    // Takes the next strip from the top, or leaves a gap when child is null. Heights are cut to
    // what remains, so in a panel 100 high 72 pixels are shared out: title 32, version 22, gap 10,
    // description 8, and both links get height 0 rather than a negative one.
    const auto place = [&] (juce::Component* child, int stepHeight)
    {
        const int height = std::min (remaining, stepHeight);
        if (child != nullptr)
            child->setBounds (20, y, contentWidth, height);
        y += height;
        remaining -= height;
    };

    place (&titleLabel, 32);
    place (&versionLabel, 22);
    place (nullptr, 10);
    place (&descriptionLabel, 202);
    place (nullptr, 6);
    place (&mailLink, 24);
    place (&websiteLink, 20);
}

} // namespace brevaro
