#pragma once

#include "processor/BrevaroProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevaro
{

/** The about box's content: the product name, a line with the version, a short text on the product and the
    window, and two links, one to write to the maker's support address and one to the product's website.

    Both addresses are fixed when the product is built; a click hands the link's own address to an opener,
    which by default starts the desktop's handler without a shell. The panel colours itself from the theme of
    the look-and-feel that paints it whenever that may have changed: when it is put into the call-out box (a
    new parent is not reported as a look-and-feel change) and on every skin change while it is open. */
class AboutPanel : public juce::Component
{
public:
    /** What a link click calls with the link's address. */
    using Opener = std::function<bool (const juce::String& address)>;

    /** A hyperlink that hands its address to the panel's opener instead of to a shell command line. */
    class Link : public juce::HyperlinkButton
    {
    public:
        Link (const juce::String& linkText, const juce::String& linkAddress, const Opener& linkOpener);
        ~Link() override;

        /** The address this link opens. */
        const juce::String& getAddress() const noexcept { return address; }

    protected:
        void clicked() override;

    private:
        juce::String address;
        const Opener& opener;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Link)
    };

    /** The panel for the processor's product, 520 x 480; links open through `opener`. */
    explicit AboutPanel (BrevaroProcessor& processor, Opener opener = {});
    ~AboutPanel() override;

    /** Sets the fonts and colours of the texts and links from the theme of the look-and-feel that paints
        the panel. */
    void applyColours();

    /** Follows a skin change while the box is open. */
    void lookAndFeelChanged() override;

    /** Takes the theme of the window the panel has just been put into. */
    void parentHierarchyChanged() override;

    /** The panel's surface and a one-pixel outline. */
    void paint (juce::Graphics& g) override;

    /** Stacks the texts and links from the top. */
    void resized() override;

    /** The support address the mail link writes to ("mailto:" and this), fixed when the product is built. */
    static juce::String supportEmail();
    /** The website's host name, fixed when the product is built; the website link opens its "/brevaro/". */
    static juce::String websiteHost();

    static constexpr int panelWidth = 520;
    static constexpr int panelHeight = 480;

    juce::Label titleLabel;       ///< the product name
    juce::Label versionLabel;     ///< description line and version
    juce::Label descriptionLabel; ///< the text about the product and the window

private:
    Opener opener;

public:
    Link mailLink;    ///< writes to the support address
    Link websiteLink; ///< opens the website

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};

} // namespace brevaro
