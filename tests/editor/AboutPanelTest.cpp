#include "editor/AboutPanel.h"

#include "editor/AddressOpener.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/plain/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brevaro
{
namespace
{

using test::hasDisplay;
using test::pumpMessages;

juce::Colour labelColour (const juce::Label& label)
{
    return label.findColour (juce::Label::textColourId);
}

juce::Colour linkColour (const juce::HyperlinkButton& link)
{
    return link.findColour (juce::HyperlinkButton::textColourId);
}

class AboutPanelTest : public ::testing::Test
{
protected:
    BrevaroProcessor processor;
    juce::StringArray opened;
    AboutPanel::Opener recordingOpener = [this] (const juce::String& address)
    {
        opened.add (address);
        return true;
    };
};

TEST_F (AboutPanelTest, StacksItsTextsAndLinksFromTheTop)
{
    AboutPanel panel (processor, recordingOpener);
    ASSERT_EQ (panel.getWidth(), 520);
    ASSERT_EQ (panel.getHeight(), 480);

    EXPECT_EQ (panel.titleLabel.getBounds(), juce::Rectangle<int> (20, 14, 480, 32));
    EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (20, 46, 480, 22));
    EXPECT_EQ (panel.descriptionLabel.getBounds(), juce::Rectangle<int> (20, 78, 480, 202));
    EXPECT_EQ (panel.mailLink.getBounds(), juce::Rectangle<int> (20, 286, 480, 24));
    EXPECT_EQ (panel.websiteLink.getBounds(), juce::Rectangle<int> (20, 310, 480, 20));

    panel.setSize (300, 20);
    const juce::Component* children[] = { &panel.titleLabel, &panel.versionLabel, &panel.descriptionLabel,
                                          &panel.mailLink, &panel.websiteLink };
    for (const auto* child : children)
        EXPECT_EQ (child->getHeight(), 0);
}

TEST_F (AboutPanelTest, ShowsTheProductAndItsVersion)
{
    AboutPanel panel (processor, recordingOpener);
    EXPECT_EQ (panel.titleLabel.getText(), "Brevaro");
    EXPECT_EQ (panel.versionLabel.getText(), "Multi-band physical-plate reverb   |   v1.0.2");
    EXPECT_TRUE (panel.descriptionLabel.getText().endsWith ("We would love\nto hear from you:"));
    EXPECT_EQ (juce::StringArray::fromLines (panel.descriptionLabel.getText()).size(), 10);
}

TEST_F (AboutPanelTest, LinksOpenOnlyTheirOwnFixedAddresses)
{
    AboutPanel panel (processor, recordingOpener);
    const auto email = AboutPanel::supportEmail();
    const auto host = AboutPanel::websiteHost();

    EXPECT_EQ (panel.mailLink.getButtonText(), email);
    EXPECT_EQ (panel.websiteLink.getButtonText(), host + "/brevaro");
    EXPECT_EQ (panel.mailLink.getTooltip(),
               "Email Kovo Audio support with questions, bugs, or feature requests.");
    EXPECT_EQ (panel.websiteLink.getTooltip(), "Open the Brevaro website in your browser.");

    panel.mailLink.triggerClick();
    panel.websiteLink.triggerClick();
    test::dispatchUntil ([this] { return opened.size() >= 2; });

    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0], "mailto:" + email);
    EXPECT_EQ (opened[1], "https://" + host + "/brevaro/");
    EXPECT_TRUE (isOpenableAddress (opened[0]));
    EXPECT_TRUE (isOpenableAddress (opened[1]));
}

TEST_F (AboutPanelTest, VersionAndLinksStayReadableInEverySkin)
{
    for (const auto& theme : kovo_ui::themes())
    {
        kovo_ui::KovoLookAndFeel lookAndFeel (theme);
        AboutPanel panel (processor, recordingOpener);
        panel.setLookAndFeel (&lookAndFeel);

        const auto bestOf = [&theme] (juce::Colour tint)
        {
            return std::max (kovo_ui::contrastRatio (tint, theme.surface),
                             kovo_ui::contrastRatio (theme.textStrong, theme.surface));
        };

        for (const auto& [colour, tint] :
             { std::pair { labelColour (panel.versionLabel), theme.accent.brighter (0.3f) },
               std::pair { linkColour (panel.mailLink), theme.accent.brighter (0.35f) },
               std::pair { linkColour (panel.websiteLink), theme.accent.brighter (0.35f) } })
        {
            const double contrast = kovo_ui::contrastRatio (colour, theme.surface);
            EXPECT_GE (contrast, std::min (4.5, bestOf (tint)) - 1.0e-9) << theme.id;
            if (kovo_ui::contrastRatio (tint, theme.surface) >= 4.5)
                EXPECT_EQ (colour, tint) << theme.id << ": a readable tint is kept";
        }

        panel.setLookAndFeel (nullptr);
    }
}

//======================================================================================================================
// The box is a child of the editor; the panel must take the editor's skin the moment it sits in it.
TEST_F (AboutPanelTest, TheBoxOpensInTheWindowsSkinAndFollowsASkinChange)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display (ctest runs this under xvfb-run)";

    test::ignoreXErrors();
    const auto& firstTheme = kovo_ui::themes()[3];
    const auto& secondTheme = kovo_ui::themes()[6];
    ASSERT_NE (firstTheme.textStrong, kovo_ui::fallbackTheme().textStrong);
    ASSERT_NE (firstTheme.text, secondTheme.text);

    kovo_ui::KovoLookAndFeel lookAndFeel (firstTheme);
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);
    window.setBounds (0, 0, 900, 700);
    window.addToDesktop (0);
    window.setVisible (true);

    auto panelOwner = std::make_unique<AboutPanel> (processor, recordingOpener);
    auto* panel = panelOwner.get();
    EXPECT_EQ (labelColour (panel->titleLabel), kovo_ui::fallbackTheme().textStrong);

    juce::Component::SafePointer<juce::CallOutBox> box (
        &juce::CallOutBox::launchAsynchronously (std::move (panelOwner), { 860, 10, 22, 22 }, &window));
    pumpMessages();
    ASSERT_NE (box.getComponent(), nullptr);

    const auto face = lookAndFeel.getTypefaceForFont (juce::Font (12.0f));
    EXPECT_EQ (labelColour (panel->titleLabel), firstTheme.textStrong);
    EXPECT_EQ (labelColour (panel->descriptionLabel), firstTheme.text);
    EXPECT_EQ (panel->descriptionLabel.getFont().getTypefaceName(), face->getName());

    lookAndFeel.setTheme (secondTheme);
    window.sendLookAndFeelChange();
    EXPECT_EQ (labelColour (panel->titleLabel), secondTheme.textStrong);
    EXPECT_EQ (labelColour (panel->descriptionLabel), secondTheme.text);

    box->dismiss();
    pumpMessages();
    EXPECT_EQ (box.getComponent(), nullptr);
    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

//======================================================================================================================
/** Reads a number from a file under /proc, or -1 when the file holds none (or is gone). */
long numberIn (const std::filesystem::path& file)
{
    long number = -1;
    std::ifstream stream (file);
    if (!(stream >> number))
        return -1;
    return number;
}

/** Whether the process runs the named program and waits in a sleep call: its loader is done, and the program
    runs none of its own code until it wakes. */
bool isAsleepInProgram (pid_t process, const std::string& program)
{
    const auto proc = std::filesystem::path ("/proc") / std::to_string (process);
    std::string command;
    std::ifstream (proc / "comm") >> command;
    const long call = numberIn (proc / "syscall"); // "running" while it runs: no number
    return command == program && (call == SYS_nanosleep || call == SYS_clock_nanosleep);
}

// The desktop's handler must receive the address as one argument: a shell would run what a crafted one holds.
// The test process adopts the handlers the opener leaves behind (a child subreaper), so it can wait for them to
// end, see that none was started, and read their descriptors.
class AddressOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
        ASSERT_FALSE (hasChildren()) << "the test process has children of its own already";

        folder = juce::File::createTempFile ("opener");
        ASSERT_TRUE (folder.createDirectory());
        record = folder.getChildFile ("arguments.txt");

        writeHandler ("printf '%s\\n' \"$#\" \"$1\" > arguments.txt\n");

        if (const char* path = std::getenv ("PATH"))
            savedPath = path;
        setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        waitForTheHandlers();
        prctl (PR_SET_CHILD_SUBREAPER, 0);
        folder.deleteRecursively();
    }

    /** Puts a stand-in for the desktop's handler first on the search path: a shell script that runs these
        commands in the test's folder. */
    void writeHandler (const juce::String& commands)
    {
        const auto handler = folder.getChildFile ("xdg-open");
        ASSERT_TRUE (handler.replaceWithText (
            "#!/bin/sh\ncd \"" + folder.getFullPathName() + "\"\n" + commands, false, false, "\n"));
        ASSERT_TRUE (handler.setExecutePermission (true));
    }

    /** Waits until every handler started so far has ended, and reaps them; returns how many there were. */
    static int waitForTheHandlers()
    {
        int ended = 0;
        for (;;)
        {
            const pid_t child = waitpid (-1, nullptr, 0);
            if (child > 0)
                ++ended;
            else if (errno != EINTR)
                return ended;
        }
    }

    /** Whether the test process has a child, running or ended and not yet reaped. */
    static bool hasChildren()
    {
        siginfo_t info {};
        return waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
    }

    juce::StringArray handlerArguments()
    {
        waitForTheHandlers();
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    juce::File folder;
    juce::File record;
    juce::String savedPath;
};

TEST_F (AddressOpenerTest, TheHandlerGetsTheAddressVerbatimAsOneArgument)
{
    const juce::String addresses[] = {
        "https://kovoaudio.example/brevaro/",
        "mailto:support@kovoaudio.example",
        "https://kovoaudio.example/$(touch${IFS}pwned)`touch${IFS}pwned2`;touch${IFS}pwned3\"'",
    };

    for (const auto& address : addresses)
    {
        record.deleteFile();
        ASSERT_TRUE (openAddress (address)) << address;
        const auto arguments = handlerArguments();
        ASSERT_EQ (arguments.size(), 2) << address;
        EXPECT_EQ (arguments[0], "1");
        EXPECT_EQ (arguments[1], address);
    }

    // A shell would have run the commands in this process's folder, or in the handler's.
    for (const auto& where : { folder, juce::File::getCurrentWorkingDirectory() })
        for (const char* name : { "pwned", "pwned2", "pwned3" })
            EXPECT_FALSE (where.getChildFile (name).exists()) << where.getFullPathName() << "/" << name;
}

// The browser the handler starts lives on after the host; every file, socket or pipe end it inherited would
// stay open with it (a pipe's reader never seeing its end, a project file that cannot be replaced).
TEST_F (AddressOpenerTest, TheHandlerKeepsNoneOfTheHostsDescriptors)
{
    // Held as a host holds a file: without close-on-exec.
    const int hostFile = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE (hostFile, 3);

    // The handler reports its process and then becomes a program that keeps what it was handed, as a
    // browser does. Its descriptors are read from outside once that program sleeps: while its loader runs it
    // holds the libraries it opens for a moment.
    writeHandler ("echo $$ > handler.tmp\n/bin/mv handler.tmp handler.txt\nexec /bin/sleep 300\n");
    ASSERT_TRUE (openAddress ("https://kovoaudio.example/brevaro/"));
    const auto report = folder.getChildFile ("handler.txt");
    ASSERT_TRUE (test::waitUntil ([&] { return report.existsAsFile(); }));
    const pid_t handler = report.loadFileAsString().getIntValue();
    ASSERT_GT (handler, 0);

    const bool asleep = test::waitUntil ([&] { return isAsleepInProgram (handler, "sleep"); });
    std::set<int> held;
    if (asleep)
        for (const auto& entry :
             std::filesystem::directory_iterator (std::filesystem::path ("/proc") / std::to_string (handler) / "fd"))
            held.insert (std::stoi (entry.path().filename().string()));

    kill (handler, SIGKILL);
    close (hostFile);

    ASSERT_TRUE (asleep) << "the handler never became a sleeping /bin/sleep";
    EXPECT_EQ (held, (std::set<int> { 0, 1, 2 }));
}

TEST_F (AddressOpenerTest, OtherSchemesAndBrokenAddressesStartNothing)
{
    for (const juce::String address :
         { "file:///etc/passwd", "javascript:alert(1)", "http://kovoaudio.example/",
           "-https://kovoaudio.example/", "https://kovo audio.example/", "https://kovoaudio.example/\nsecond",
           "" })
    {
        EXPECT_FALSE (openAddress (address)) << address;
    }

    // A handler started would be this process's child now, running or ended.
    EXPECT_FALSE (hasChildren());
    EXPECT_EQ (waitForTheHandlers(), 0);
    EXPECT_FALSE (record.exists());
}

TEST_F (AddressOpenerTest, AMissingHandlerIsReported)
{
    setenv ("PATH", folder.getChildFile ("nothing-here").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (openAddress ("https://kovoaudio.example/brevaro/"));
}

} // namespace
} // namespace brevaro
